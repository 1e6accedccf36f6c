#pragma once

#include "app/model/DataItemBase.h"
#include "app/speech/lexicon/PronunciationLexicon.h"
#include "platform/TextStorage.h"

#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class ActiveStyleItem;
class DocumentHost;
class StyleItem;
struct XmlAttributeElement;

// The document's table of applied styles: range text ("{12, 5}") to item. Enumerates in the
// order keys were first stored; storing under an existing key replaces the item in place.
class ActiveStyleTable {
public:
    using Item = std::shared_ptr<ActiveStyleItem>;
    using Entry = std::pair<QString, Item>;

    void insert(const QString& key, Item item);
    void remove(const QString& key);
    Item value(const QString& key) const;
    bool contains(const QString& key) const { return index_.contains(key); }
    void clear();
    qsizetype size() const { return qsizetype(entries_.size()); }
    bool isEmpty() const { return entries_.empty(); }
    const std::vector<Entry>& entries() const { return entries_; }
    std::vector<Item> items() const;

private:
    std::vector<Entry> entries_;
    QHash<QString, size_t> index_;
};

// Everything of a document except the text: voice, output fields, the document style, the
// user styles, the applied-style table and the transient state of the window and builds.
// The text lives in the controller's text storage.
class VocalyneData : public DataItemBase {
public:
    // How readData went: the outer layers of a file (Base64, zlib, XML) decoded or not;
    // TooLarge when the XML would unpack to more than maxUnpackedDocumentSize.
    enum class LoadResult { Loaded, NoData, Damaged, TooLarge };

    // The most a document's XML may unpack to. The largest scripts the editor is made for
    // (a megabyte of text with its styles and markers) unpack to about 13 MB; a file that
    // unpacks to more than this is refused as damaged before it can exhaust memory.
    static constexpr qsizetype maxUnpackedDocumentSize = qsizetype(256) << 20;
    // The most one marker's archive inside an applied style may unpack to; real ones hold a
    // few hundred bytes.
    static constexpr qsizetype maxUnpackedMarkerSize = qsizetype(1) << 20;

    explicit VocalyneData(DocumentHost* controller);
    ~VocalyneData() override;

    // The document file bytes.
    QByteArray getData() const;
    // The same without the text and its applied styles: what an undo step keeps of the
    // document besides the text's own step.
    QByteArray getSettingsAndStylesData() const;
    // Replaces the document from file bytes and says how that went: no bytes only refresh
    // the editor (NoData); bytes whose outer layers cannot be decoded, an empty file among
    // them, leave the document as it was (Damaged, TooLarge).
    LoadResult readData(const std::optional<QByteArray>& bytes);
    // Replaces settings, styles and text with those of a decoded file's root element.
    // `contents` is the decoded text attribute.
    void replaceContents(const XmlAttributeElement& root, const std::optional<QByteArray>& contents);
    // Replaces the voice, output settings, document style and user styles with those of the
    // file bytes, leaving the text and its applied styles alone (an undo step's snapshot:
    // the text comes back through its own step). False, changing nothing, when the bytes
    // cannot be decoded.
    bool restoreSettingsAndStyles(const QByteArray& bytes);

    // What a document file is made of. `contents` is the editor contents encoding of the whole
    // text; `appliedStyles` the lines of appendAppliedStyleLine.
    struct FileParts {
        qint32 voice;
        qint32 outputFormat;
        qint32 sampleRate;
        const StyleItem* documentStyle;
        const std::vector<std::shared_ptr<StyleItem>>* userStyles;
        QByteArray contents;
        QByteArray appliedStyles;
        // Written only when it has entries, so a file without one stays as it always was.
        const PronunciationLexicon* lexicon = nullptr;
    };
    // The file bytes of the parts; any thread may make them from parts of its own.
    static QByteArray encodeFile(const FileParts& parts);
    static void appendAppliedStyleLine(QByteArray& lines, const QString& key, const ActiveStyleItem& item);

    QString encodeStyleItem(const StyleItem& style) const;
    QString encodeActiveStyleItem(const ActiveStyleItem& item, const QString& key) const;
    void extractUserStyles(const XmlAttributeElement& root);
    ActiveStyleTable extractActiveStyles(const XmlAttributeElement& root) const;
    static PronunciationLexicon extractLexicon(const XmlAttributeElement& root);
    std::shared_ptr<StyleItem> decodeStyleItem(const QString& base64) const;
    void decodeActiveStyleItem(const QString& line, ActiveStyleTable& table) const;

    void setCurrentStyleToDocumentStyle();
    void setCurrentStyleToUserStyle(std::shared_ptr<StyleItem> style);

    std::shared_ptr<StyleItem> lookupStyle(const QString& styleId) const;
    std::shared_ptr<StyleItem> findStyleItem(const QString& styleId) const { return lookupStyle(styleId); }
    int findUserStyleRow(const QString& styleId) const;
    // The document's style with the archive's "id", or a new user style decoded from it.
    std::shared_ptr<StyleItem> pasteItemStyle(const KeyedUnarchiver& archive);

    TextStorage* getTextStorage() const;

    std::shared_ptr<ActiveStyleItem> findActiveStyleItem(TextRange range) const;
    std::shared_ptr<ActiveStyleItem> findActiveStyleItemWithLocation(int position) const;
    void addActiveStyleItem(std::shared_ptr<ActiveStyleItem> item);
    void removeActiveStyle(TextRange range);
    std::vector<std::shared_ptr<ActiveStyleItem>> getSortedActiveStyleList() const;
    // Merges adjacent items of one style; true when the table changed.
    bool auditActiveStyles();
    void updateActiveStyleList(const std::vector<std::shared_ptr<ActiveStyleItem>>& items);

    // A build names its marks with an id of its own while it runs; nobody waits for the
    // results of a build once its id is cleared.
    void createNewMarkerId();
    void clearMarkerId();
    bool hasMarkerId() const { return currentMarkerId_.has_value(); }

    DocumentHost* controller() const;
    qint32 voice() const { return voice_; }
    void setVoice(qint32 value) { voice_ = value; }
    qint32 outputFormat() const { return outputFormat_; }
    void setOutputFormat(qint32 value) { outputFormat_ = value; }
    qint32 outputSampleRate() const { return outputSampleRate_; }
    void setOutputSampleRate(qint32 value) { outputSampleRate_ = value; }
    const std::shared_ptr<StyleItem>& documentStyle() const { return documentStyle_; }
    std::vector<std::shared_ptr<StyleItem>>& userStyles() { return userStyles_; }
    const std::vector<std::shared_ptr<StyleItem>>& userStyles() const { return userStyles_; }
    // The applied-style table. The style marks in the text are the truth: when they changed
    // since the table was last read from them, it is read again first (an item whose style and
    // range are unchanged stays the same item).
    ActiveStyleTable& activeStyleItems();
    const ActiveStyleTable& activeStyleItems() const;
    // The table as last read, without reading it again: for drawing, which must stay cheap.
    const ActiveStyleTable& activeStyleItemsAsLastRead() const { return activeStyleItems_; }
    // The text's marks changed (the document's text says so to its controller).
    void marksChanged() { activeStylesStale_ = true; }
    // Reads the table from the text's marks now; runs naming no style of the document get no
    // item.
    void readActiveStylesFromMarks();
    const std::shared_ptr<StyleItem>& currentStyleData() const { return currentStyleData_; }
    bool userTextSelected() const { return userTextSelected_; }
    void setUserTextSelected(bool value) { userTextSelected_ = value; }
    // The running build's id; empty when there is none.
    QString currentMarkerId() const { return currentMarkerId_.value_or(QStringLiteral("")); }
    // The script's pronunciations; part of the settings an undo step's snapshot keeps.
    const PronunciationLexicon& lexicon() const { return lexicon_; }
    void setLexicon(const PronunciationLexicon& lexicon) { lexicon_ = lexicon; }

private:
    void replaceSettingsAndStyles(const XmlAttributeElement& root);
    QByteArray encodeDocument(bool withText) const;
    void readActiveStylesIfStale() const;

    QPointer<DocumentHost> controller_;
    qint32 voice_ = 5;
    qint32 outputFormat_ = 4;
    qint32 outputSampleRate_ = 16000;
    std::shared_ptr<StyleItem> documentStyle_;
    std::vector<std::shared_ptr<StyleItem>> userStyles_;
    ActiveStyleTable activeStyleItems_;
    mutable bool activeStylesStale_ = false;
    std::shared_ptr<StyleItem> currentStyleData_;
    bool userTextSelected_ = false;
    std::optional<QString> currentMarkerId_;
    PronunciationLexicon lexicon_;
};
