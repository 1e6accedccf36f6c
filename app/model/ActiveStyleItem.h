#pragma once

#include "platform/TextStorage.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

class DocumentHost;
class InlineAttachment;
class KeyedArchiver;
class KeyedUnarchiver;
class StyleItem;

// Kinds of applied-style items (stored as a 32-bit code).
enum ActiveStyleType : qint32 {
    ActiveStyleTypeStyle = 0,      // a user style covers the range
    ActiveStyleTypeBlank = 1,      // a stretch no style covers (request lists only)
    ActiveStyleTypeBreath = 2,     // a breath marker (request lists only)
    ActiveStyleTypePause = 3,      // a pause marker (request lists only)
    ActiveStyleTypeAttachment = 4, // any inline marker (request lists only)
};

// Something that covers a range of the editor text: mostly a user style applied to it.
class ActiveStyleItem {
public:
    // The style applied to the range; the covered text is read once.
    ActiveStyleItem(const StyleItem& style, TextRange range, DocumentHost* controller);
    static std::shared_ptr<ActiveStyleItem> blank(TextRange range, DocumentHost* controller);
    static std::shared_ptr<ActiveStyleItem> attachmentItem(TextRange range,
                                                           std::shared_ptr<InlineAttachment> attachment,
                                                           DocumentHost* controller);
    static std::shared_ptr<ActiveStyleItem> breath(const ActiveStyleItem& attachmentItem,
                                                   DocumentHost* controller);
    static std::shared_ptr<ActiveStyleItem> pause(const ActiveStyleItem& attachmentItem,
                                                  DocumentHost* controller);
    // Reads an item from its archive: the only way to decode one. No reader gives an item
    // decoded from nothing.
    static std::shared_ptr<ActiveStyleItem> decode(const KeyedUnarchiver* coder, DocumentHost* controller);
    ~ActiveStyleItem();
    ActiveStyleItem(const ActiveStyleItem&) = delete;
    ActiveStyleItem& operator=(const ActiveStyleItem&) = delete;

    // The same values and the same attachment object; no cached style.
    std::shared_ptr<ActiveStyleItem> copy() const;
    void encodeWithCoder(KeyedArchiver& coder) const;

    bool isAttachment() const;
    bool isBreath() const;
    bool isPause() const;
    bool isVoiceChange() const;

    // The range as text, "{12, 5}": the item's key in the document's table.
    QString getStyleHash() const;
    // The style of styleItemId, cached; nullptr when the document has none.
    std::shared_ptr<StyleItem> getStyleItem();
    bool isAdjacent(const ActiveStyleItem& other) const;
    // Adds the range's length (the location stays) and re-reads the covered text.
    void extendRange(TextRange range);

    void select(int state);
    // Sets the selection; a change has the document's applied styles shown again.
    void selectUpdate(bool value);
    void deleteActiveStyleItem();
    bool relocateStyleToSelection(bool testOnly);

    bool selected() const { return selected_; }
    void setSelected(bool value) { selected_ = value; }
    qint32 activeStyleType() const { return activeStyleType_; }
    void setActiveStyleType(qint32 value) { activeStyleType_ = value; }
    const QString& styleItemId() const { return styleItemId_; }
    void setStyleItemId(const QString& value) { styleItemId_ = value; }
    DocumentHost* controller() const;
    void setController(DocumentHost* value);
    const std::shared_ptr<InlineAttachment>& attachment() const { return attachment_; }
    void setAttachment(std::shared_ptr<InlineAttachment> value) { attachment_ = std::move(value); }
    const QString& fragmentText() const { return fragmentText_; }
    void setFragmentText(const QString& value) { fragmentText_ = value; }
    TextRange range() const { return range_; }
    void setRange(TextRange value) { range_ = value; }

private:
    ActiveStyleItem() = default;
    QString textOf(TextRange range) const;

    bool selected_ = false;
    qint32 activeStyleType_ = ActiveStyleTypeStyle;
    QString styleItemId_;
    QPointer<DocumentHost> controller_;
    std::shared_ptr<InlineAttachment> attachment_;
    QString fragmentText_;
    std::shared_ptr<StyleItem> styleItemCache_;
    TextRange range_;
};

// The key of a range in the document's table of applied styles: its text form, "{12, 5}".
QString styleHashOf(TextRange range);
