// Pasting editor contents from arbitrary bytes, into a document that has text, a style and a
// marker, with a selection to replace.

#include "app/model/EditorContents.h"
#include "app/model/InlineAttachment.h"
#include "app/model/StyleItem.h"
#include "app/model/VocalyneData.h"
#include "app/shell/VocalyneController.h"

#include <QGuiApplication>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_contents";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = (qputenv("QT_QPA_PLATFORM", "offscreen"), new QGuiApplication(argc, argv));
    (void)app;

    VocalyneController controller;
    auto style = std::make_shared<StyleItem>(false, 1);
    controller.data()->userStyles().push_back(style);
    TextStorage& text = *controller.textStorage();
    text.insertText(0, QStringLiteral("one two\nthree"), style->ID());
    text.insertAttachment(4, std::make_shared<InlineAttachment>(AttachmentTypeBreath, &controller));

    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    EditorContents::isDataTextOnly(bytes);
    EditorContents contents(&controller);
    TextRange selection{int(size % 7), int(size % 3)};
    const int end = contents.pasteVocalyneData(bytes, selection);
    if (end < 0 || end > text.length())
        __builtin_trap();
    controller.updateEditor();
    // The result must encode and paste again.
    const QByteArray encoded = contents.encodeAll();
    TextRange start{0, 0};
    contents.pasteVocalyneData(encoded, start);
    return 0;
}
