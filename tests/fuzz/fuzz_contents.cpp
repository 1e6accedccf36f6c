// Pasting editor contents from arbitrary bytes, into a document that has text, a style and a
// marker, with a selection to replace; what was pasted must encode and paste again.

#include "app/model/EditorContents.h"
#include "app/model/InlineAttachment.h"
#include "app/model/StyleItem.h"
#include "app/model/VocalyneData.h"
#include "app/shell/VocalyneController.h"
#include "FuzzApplication.h"

#include <QTextDocument>
#include <cstddef>
#include <cstdint>

namespace {

// The document every input is pasted into, made once: text in a user style with a breath
// marker inside, and that style alone. Each input fills it and empties it again, so that an
// input leaves nothing allocated behind it; libFuzzer runs an input a second time, and then
// makes a whole leak check, when it ends with more allocations than it freed.
struct Script {
    VocalyneController controller;
    std::shared_ptr<StyleItem> style = std::make_shared<StyleItem>(false, 1);

    Script()
    {
        controller.textStorage()->document()->setUndoRedoEnabled(false);
        empty();
    }

    TextStorage& fill()
    {
        TextStorage& text = *controller.textStorage();
        text.insertText(0, QStringLiteral("one two\nthree"), style->ID());
        text.insertAttachment(4, std::make_shared<InlineAttachment>(AttachmentTypeBreath, &controller));
        return text;
    }

    void empty()
    {
        controller.textStorage()->document()->clear(); // the formats of the input's markers go too
        controller.data()->userStyles() = {style};
        controller.updateEditor(); // the applied-style table of the pasted text goes
    }
};

Script& script()
{
    makeGuiApplicationOnce();
    static Script* made = new Script;
    return *made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Script& fixture = script();
    VocalyneController& controller = fixture.controller;
    TextStorage& text = fixture.fill();

    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    EditorContents::isDataTextOnly(bytes);
    EditorContents contents(&controller);
    TextRange selection{int(size % 7), int(size % 3)};
    const int from = selection.location;
    const int end = contents.pasteVocalyneData(bytes, selection);
    if (end < from || end > text.length())
        __builtin_trap();
    controller.updateEditor();
    // What was pasted must encode and paste again. The document's own text would round-trip
    // the same for every input; its encoding is the unit tests' to check.
    const QByteArray encoded = contents.encodeRange({from, end - from});
    TextRange start{0, 0};
    contents.pasteVocalyneData(encoded, start);
    fixture.empty();
    return 0;
}
