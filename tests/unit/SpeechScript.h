#pragma once

#include "app/model/InlineAttachment.h"
#include "app/model/StyleItem.h"
#include "app/model/VocalyneData.h"
#include "app/shell/VocalyneController.h"
#include "app/speech/RequestList.h"

#include <memory>
#include <vector>

// A document made through the real model, written left to right.
class Script {
public:
    Script(int voice = 27)
    {
        data().setVoice(voice);
        data().createNewMarkerId();
    }

    VocalyneData& data() { return *controller.data(); }
    TextStorage& storage() { return *controller.textStorage(); }

    std::shared_ptr<StyleItem> addStyle()
    {
        auto style = std::make_shared<StyleItem>(false, data().userStyles().size() + 1);
        data().userStyles().push_back(style);
        return style;
    }

    Script& text(const QString& text, const std::shared_ptr<StyleItem>& style = nullptr)
    {
        storage().insertText(storage().length(), text, style ? style->ID() : QString());
        return *this;
    }

    std::shared_ptr<InlineAttachment> marker(qint32 type)
    {
        auto attachment = std::make_shared<InlineAttachment>(type, &controller);
        storage().insertAttachment(storage().length(), attachment);
        return attachment;
    }

    Script& pause(int seconds)
    {
        marker(AttachmentTypePause)->setPauseValue(seconds);
        return *this;
    }

    Script& breath(int duration, int volume)
    {
        auto b = marker(AttachmentTypeBreath);
        b->setBreathDuration(duration);
        b->setBreathVolume(volume);
        return *this;
    }

    Script& voice(int voiceId, const QString& styleId = QString())
    {
        auto v = marker(AttachmentTypeVoiceChange);
        v->setVoiceId(voiceId);
        v->setVoiceStyle(styleId);
        return *this;
    }

    std::vector<RequestData> requests()
    {
        controller.updateEditor();
        return RequestList(storage().string(), &data()).requests();
    }

    // "<speak><mark name=\"ID\"/>" with this build's identifier.
    QString start() { return QStringLiteral("<speak><mark name=\"%1\"/>").arg(data().currentMarkerId()); }

    VocalyneController controller;
};


// The script of the worked example: a sentence, a pause, a styled question, a line
// break, a breath, more text, a voice change to Brian and a last sentence, spoken by
// Joanna with a user style of fast rate.
inline void writeWorkedExample(Script& s)
{
    auto fast = s.addStyle();
    fast->setRate(4);
    s.text("Hello there.").pause(2).text("How are you?", fast).text("\nFine").breath(2, 2).text(" thanks.").voice(5);
    s.text("Goodbye.");
    s.controller.updateEditor();
}
