// The request list of a document whose text comes from arbitrary bytes: control bytes 1 to
// 5 put in a pause, a breath, a voice change, or switch one of two styles on and off, so
// styled stretches, markers and typed markup meet the cutting in every arrangement. Every
// request text must be one speak element that an XML reader reads to its end without
// error, and only a breath marker's request may have a recording stand in for it.

#include "app/model/InlineAttachment.h"
#include "app/model/StyleItem.h"
#include "app/model/VocalyneData.h"
#include "app/shell/VocalyneController.h"
#include "app/speech/RequestList.h"
#include "FuzzApplication.h"
#include "XmlCheck.h"

#include <QTextCursor>
#include <QTextDocument>
#include <cstddef>
#include <cstdint>

namespace {

// The document every input is written into: a voice, a marker id and two user styles, made
// once. Each input sets the settings it varies, writes the text and clears it again, so that
// an input leaves nothing allocated behind it; libFuzzer runs an input a second time when it
// ends with more allocations than it freed.
struct Script {
    VocalyneController controller;
    std::shared_ptr<StyleItem> fast = std::make_shared<StyleItem>(false, 1);
    std::shared_ptr<StyleItem> whisper = std::make_shared<StyleItem>(false, 2);

    Script()
    {
        controller.textStorage()->document()->setUndoRedoEnabled(false); // nothing to undo to
        VocalyneData& document = *controller.data();
        document.createNewMarkerId();
        fast->setRate(4);
        fast->setLanguage(7);
        whisper->setWhisper(1);
        whisper->setTimbre(-15);
        document.userStyles().push_back(fast);
        document.userStyles().push_back(whisper);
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
    VocalyneData& document = *controller.data();
    document.setVoice(size % 2 ? 27 : 47); // a neural and a standard voice
    document.documentStyle()->setPitch(int(size % 6));
    const auto& fast = fixture.fast;
    const auto& whisper = fixture.whisper;

    TextStorage& text = *controller.textStorage();
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // One edit for the whole input: the document then reports one change, and its cursors
    // skip placing themselves on a layout line after every insertion.
    QTextCursor edit(text.document());
    edit.beginEditBlock();
    QString style;
    qsizetype runStart = 0;
    auto insertRunUpTo = [&](qsizetype end) {
        text.insertText(text.length(), input.mid(runStart, end - runStart), style);
        runStart = end + 1;
    };
    for (qsizetype i = 0; i < input.size(); ++i) {
        const ushort code = input[i].unicode();
        if (code < 1 || code > 5)
            continue;
        insertRunUpTo(i);
        if (code <= 3) {
            auto marker = std::make_shared<InlineAttachment>(code - 1, &controller);
            marker->setVoiceId(code == 3 ? 43 : marker->voiceId());
            marker->setVoiceStyle(code == 3 ? whisper->ID() : QString());
            text.insertAttachment(text.length(), marker);
        } else {
            const QString id = (code == 4 ? fast : whisper)->ID();
            style = style == id ? QString() : id;
        }
    }
    insertRunUpTo(input.size());
    edit.endEditBlock();
    controller.updateEditor();

    const RequestList list(text.string(), &document);
    for (const RequestData& request : list.requests()) {
        if (!request.text.startsWith(QLatin1String("<speak><mark name=\"")) || !request.text.endsWith(QLatin1String("</speak>")))
            __builtin_trap();
        if (!readsAsXml(request.text))
            __builtin_trap();
        if (request.breathAudio && !request.breath) // only a breath marker's sound is a recording
            __builtin_trap();
    }

    text.document()->clear(); // the formats of the input's markers go too
    controller.updateEditor(); // and so does the applied-style table of its text
    return 0;
}
