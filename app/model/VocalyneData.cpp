/*
 * Keeps a document's settings, styles, lexicon and applied-style table in memory and converts
 * them, together with the text, to file bytes and back. Saving gathers the parts in encodeDocument
 * and packs them as attributes of one XML element in encodeFile; loading decodes the outer layers
 * in readData before replaceContents swaps in the styles and then the text. The applied-style
 * table is derived from the style marks in the text: a change of marks sets a stale flag, and
 * activeStyleItems rebuilds the table before handing it out. Styles are shared objects, so a load
 * must also re-point the current style.
 */
#include "app/model/VocalyneData.h"

#include "app/model/ActiveStyleItem.h"
#include "app/model/DocumentHost.h"
#include "app/model/EditorContents.h"
#include "app/model/StyleItem.h"
#include "app/model/StyleRanges.h"
#include "framework/data/Base64.h"
#include "framework/data/Environment.h"
#include "framework/data/KeyedArchiver.h"
#include "framework/data/KeyedUnarchiver.h"
#include "framework/data/Numbers.h"
#include "framework/data/StringUtilities.h"
#include "framework/data/XmlEnvelope.h"

#include <algorithm>

// --- ActiveStyleTable ---

void ActiveStyleTable::insert(const QString& key, Item item)
{
    // index_ maps each key to its position in entries_, and both change together:
    // entries_[index_[k]].first must equal k. An existing key keeps its position, so only the item
    // is swapped and the index needs no update.
    const auto found = index_.constFind(key);
    if (found != index_.constEnd()) {
        entries_[*found].second = std::move(item);
        return;
    }
    // The size before the append is the position the new entry will get, so the index is filled
    // first.
    index_.insert(key, entries_.size());
    entries_.emplace_back(key, std::move(item));
}

void ActiveStyleTable::remove(const QString& key)
{
    const auto found = index_.constFind(key);
    if (found == index_.constEnd())
        return;
    // The position is copied out because erasing from the hash invalidates the iterator.
    const size_t at = *found;
    index_.erase(found);
    Item removed = std::move(entries_[at].second); // destroyed after the table is consistent
    entries_.erase(entries_.begin() + qsizetype(at));
    // Entries behind the gap moved down by one, so their indexes are rewritten. Removing position
    // 1 of 4 gives the former entries 2 and 3 the positions 1 and 2. This keeps the enumeration
    // order, at a cost that grows with the table.
    for (size_t i = at; i < entries_.size(); ++i)
        index_[entries_[i].first] = i;
}

ActiveStyleTable::Item ActiveStyleTable::value(const QString& key) const
{
    const auto found = index_.constFind(key);
    return found == index_.constEnd() ? nullptr : entries_[*found].second;
}

void ActiveStyleTable::clear()
{
    // The items move to a local vector that is destroyed on return, so if this drops the last
    // reference to an item, its destructor runs when both members are already empty.
    std::vector<Entry> old;
    old.swap(entries_);
    index_.clear();
}

std::vector<ActiveStyleTable::Item> ActiveStyleTable::items() const
{
    // The result shares the items but not the table, so a caller can reorder it or change the
    // table while walking it.
    std::vector<Item> result;
    result.reserve(entries_.size());
    for (const Entry& entry : entries_)
        result.push_back(entry.second);
    return result;
}

// --- VocalyneData ---

namespace {
// These names are the file format: encodeFile writes them and the extract functions look them up.
// A renamed one would make the attribute of existing files read as absent.
const QByteArray kVoice = QByteArrayLiteral("vid");
const QByteArray kOutputFormat = QByteArrayLiteral("opf");
const QByteArray kSampleRate = QByteArrayLiteral("sr");
const QByteArray kDocumentStyle = QByteArrayLiteral("ds");
const QByteArray kText = QByteArrayLiteral("ts");
const QByteArray kUserStyles = QByteArrayLiteral("us");
const QByteArray kActiveStyles = QByteArrayLiteral("as");
const QByteArray kLexicon = QByteArrayLiteral("lx");

// The attribute's value; empty when the element has none.
QByteArray attributeValue(const XmlAttributeElement& element, const QByteArray& name)
{
    // The first attribute of that name wins.
    for (const auto& [key, value] : element.attributes)
        if (key == name)
            return value;
    return QByteArray();
}

// The lines of a Base64 attribute holding a text of lines; none when it is empty or
// does not decode.
QStringList attributeLines(const XmlAttributeElement& root, const QByteArray& name)
{
    const std::optional<QByteArray> bytes = decodeBase64Bytes(attributeValue(root, name));
    const QString text = bytes ? trimWhiteSpace(dataToStr(*bytes)) : QString();
    if (text.isEmpty())
        return {};
    return splitIntoLines(text);
}

// Null when the Base64 does not decode. Callers pass the raw pointer straight on, so the decode
// functions of the items must cope with a null archive.
std::unique_ptr<KeyedUnarchiver> archiveFromBase64(const QString& base64)
{
    const std::optional<QByteArray> bytes = decodeBase64ToData(base64);
    return bytes ? KeyedUnarchiver::createKeyedUnarchiver(*bytes) : nullptr;
}

// An archive's Base64 line of the document file.
QByteArray archiveLine(const KeyedArchiver& archiver)
{
    return archiver.encodedData().toBase64();
}
} // namespace

VocalyneData::VocalyneData(DocumentHost* controller)
    : controller_(controller), documentStyle_(std::make_shared<StyleItem>(true, 0))
{
    // The current style starts as the same object as the document style, not a copy, so an edit
    // through either is seen by both.
    currentStyleData_ = documentStyle_;
}

VocalyneData::~VocalyneData() = default;

DocumentHost* VocalyneData::controller() const
{
    // The QPointer turns null when the host is destroyed, so callers have to expect null even
    // after a valid construction.
    return controller_;
}

QString VocalyneData::encodeStyleItem(const StyleItem& style) const
{
    KeyedArchiver archiver;
    style.encodeWithCoder(archiver);
    return encodeBase64WithData(archiver.encodedData());
}

QString VocalyneData::encodeActiveStyleItem(const ActiveStyleItem& item, const QString& key) const
{
    KeyedArchiver archiver;
    item.encodeWithCoder(archiver);
    return encodeBase64WithString(key) + QLatin1Char(' ') + encodeBase64WithData(archiver.encodedData());
}

QByteArray VocalyneData::getData() const
{
    return encodeDocument(true);
}

QByteArray VocalyneData::getSettingsAndStylesData() const
{
    // restoreSettingsAndStyles reads these bytes back. The text and applied-style attributes are
    // still written, but empty.
    return encodeDocument(false);
}

QByteArray VocalyneData::encodeDocument(bool withText) const
{
    QByteArray applied;
    // Going through activeStyleItems rebuilds a stale table first, so the saved lines match the
    // marks in the text being saved.
    if (withText)
        for (const auto& [key, item] : activeStyleItems().entries())
            appendAppliedStyleLine(applied, key, *item);
    // The parts borrow pointers to members, which is enough because encodeFile finishes with them
    // before it returns.
    return encodeFile({voice_, outputFormat_, outputSampleRate_, documentStyle_.get(), &userStyles_,
                       withText ? EditorContents(controller_).encodeAll() : QByteArray(), applied, &lexicon_});
}

void VocalyneData::appendAppliedStyleLine(QByteArray& lines, const QString& key, const ActiveStyleItem& item)
{
    KeyedArchiver archiver;
    item.encodeWithCoder(archiver);
    // The key is encoded because its range text holds a space itself: "{0, 5}" becomes "ezAsIDV9",
    // which leaves the single space below as an unambiguous separator for decodeActiveStyleItem.
    lines += key.toUtf8().toBase64();
    lines += ' ';
    lines += archiveLine(archiver);
    // A carriage return ends the line; Base64 contains none, so the lines can be split again
    // without escaping.
    lines += '\r';
}

QByteArray VocalyneData::encodeFile(const FileParts& parts)
{
    // Written as bytes throughout: the text attribute alone is many megabytes of Base64.
    XmlAttributeElement root{QByteArrayLiteral("root"), {}};
    root.attributes.reserve(8);
    root.attributes.emplace_back(kVoice, intToStr(parts.voice).toUtf8());
    root.attributes.emplace_back(kOutputFormat, intToStr(parts.outputFormat).toUtf8());
    root.attributes.emplace_back(kSampleRate, intToStr(parts.sampleRate).toUtf8());
    KeyedArchiver documentStyle;
    parts.documentStyle->encodeWithCoder(documentStyle);
    root.attributes.emplace_back(kDocumentStyle, encodeBase64WithData(documentStyle.encodedData()).toUtf8());
    root.attributes.emplace_back(kText, parts.contents.toBase64());

    QByteArray users;
    // Each style is Base64 on a line of its own, and the joined lines are encoded once more as the
    // attribute. attributeLines undoes the outer layer and decodeStyleItem the inner one.
    for (const auto& style : *parts.userStyles) {
        KeyedArchiver archiver;
        style->encodeWithCoder(archiver);
        users += archiveLine(archiver);
        users += '\r';
    }
    // Trimming drops the last carriage return, so no empty line follows the last style.
    root.attributes.emplace_back(kUserStyles, users.trimmed().toBase64());
    root.attributes.emplace_back(kActiveStyles, parts.appliedStyles.trimmed().toBase64());
    if (parts.lexicon && !parts.lexicon->isEmpty())
        root.attributes.emplace_back(kLexicon, parts.lexicon->toPls(parts.lexicon->language()).toBase64());

    return encodeXMLBytes(singleElementXmlData(root));
}

VocalyneData::LoadResult VocalyneData::readData(const std::optional<QByteArray>& bytes)
{
    if (!bytes) {
        if (controller_)
            controller_->updateEditor();
        return LoadResult::NoData;
    }
    // The outer layers are checked before anything changes: a damaged file is reported to
    // the caller and leaves the open document as it was.
    std::optional<XmlAttributeElement> root;
    // Starts as Damaged so that failures after unpacking, such as malformed XML or a root of
    // another name, are reported as that; the unpacking step is the one given the means to change
    // it.
    ZlibFailure failure = ZlibFailure::Damaged;
    if (const std::optional<QByteArray> xml = decodeXMLBytes(*bytes, maxUnpackedDocumentSize, &failure))
        root = readSingleElementXml(*xml);
    const std::optional<QByteArray> contents = root ? decodeBase64Bytes(attributeValue(*root, kText)) : std::nullopt;
    // The pieces inside the text are tested here as well, since after replaceContents has cleared
    // the storage there would be no old text to fall back to.
    const bool textDamaged = contents && !EditorContents::textPiecesDecode(*contents);
    if (!root || root->name != "root" || textDamaged) {
        if (controller_)
            controller_->updateEditor();
        return failure == ZlibFailure::TooLarge ? LoadResult::TooLarge : LoadResult::Damaged;
    }

    // The lambda refers to locals of this function, so the storage has to run it before returning.
    // Without a storage the settings and styles are still replaced.
    if (TextStorage* storage = getTextStorage())
        storage->editUnrecordedWhenFresh([&] { replaceContents(*root, contents); });
    else
        replaceContents(*root, contents);
    if (controller_)
        controller_->updateEditor();
    return LoadResult::Loaded;
}

void VocalyneData::replaceContents(const XmlAttributeElement& root, const std::optional<QByteArray>& contents)
{
    TextStorage* storage = getTextStorage();
    if (storage)
        storage->clear();
    // The old items go before the styles they were made from are replaced.
    activeStyleItems_.clear();
    replaceSettingsAndStyles(root);
    // These items serve until the marks are next read; readActiveStylesFromMarks then keeps those
    // whose range and style match a mark.
    activeStyleItems_ = extractActiveStyles(root);

    if (storage) {
        if (contents && !contents->isEmpty()) {
            // The text goes in last, at the start of the emptied storage. By then the document and
            // user styles are in place, so the style ids in its marks can be resolved by
            // lookupStyle.
            TextRange insertion{0, 0};
            EditorContents(controller_).pasteVocalyneData(*contents, insertion);
        }
    }
}

bool VocalyneData::restoreSettingsAndStyles(const QByteArray& bytes)
{
    std::optional<XmlAttributeElement> root;
    if (const std::optional<QByteArray> xml = decodeXMLBytes(bytes, maxUnpackedDocumentSize, nullptr))
        root = readSingleElementXml(*xml);
    if (!root || root->name != "root")
        return false;
    // Reached only after the bytes decoded to a proper root, which is what lets a failure leave
    // everything unchanged.
    replaceSettingsAndStyles(*root);
    return true;
}

void VocalyneData::replaceSettingsAndStyles(const XmlAttributeElement& root)
{
    // The id is noted before the lists are replaced, because decoding makes new objects and the
    // old pointer would match none of them. It stays null when the document style is current.
    const QString currentUserStyle = currentStyleData_ && !currentStyleData_->isDocumentStyle()
                                         ? currentStyleData_->ID() : QString();
    voice_ = strToInt(QString::fromUtf8(attributeValue(root, kVoice)));
    outputFormat_ = strToInt(QString::fromUtf8(attributeValue(root, kOutputFormat)));
    outputSampleRate_ = strToInt(QString::fromUtf8(attributeValue(root, kSampleRate)));

    // A document always has a document style: one that cannot be read is a fresh one.
    const std::optional<QByteArray> documentStyle = decodeBase64Bytes(attributeValue(root, kDocumentStyle));
    if (const auto archive = documentStyle ? KeyedUnarchiver::createKeyedUnarchiver(*documentStyle) : nullptr)
        documentStyle_ = StyleItem::decode(archive.get());
    else
        documentStyle_ = std::make_shared<StyleItem>(true, 0);
    // Set whatever the archive says: the test below, and the one at the top on the next load, rely
    // on this flag to tell the document style from a user style.
    documentStyle_->setIsDocumentStyle(true);
    // Without this the current style would remain the replaced object, and edits to it would no
    // longer reach the document.
    if (currentStyleData_ && currentStyleData_->isDocumentStyle())
        currentStyleData_ = documentStyle_;

    extractUserStyles(root);
    lexicon_ = extractLexicon(root);
    // The current style is the restored one of the same identity, or else the document's.
    if (!currentUserStyle.isNull()) {
        // If the current user style had been added after the snapshot, its id is not in the
        // restored list, the row is -1 and the document style takes over.
        const int row = findUserStyleRow(currentUserStyle);
        currentStyleData_ = row >= 0 ? userStyles_[size_t(row)] : documentStyle_;
    }
}

std::shared_ptr<StyleItem> VocalyneData::decodeStyleItem(const QString& base64) const
{
    const auto archive = archiveFromBase64(base64);
    return StyleItem::decode(archive.get());
}

void VocalyneData::extractUserStyles(const XmlAttributeElement& root)
{
    userStyles_.clear();
    // An unreadable line still passes through decode with a null archive, so one line gives one
    // entry. Lookups and saving dereference the entries unchecked, so none may be null.
    for (const QString& line : attributeLines(root, kUserStyles))
        userStyles_.push_back(decodeStyleItem(line));
}

PronunciationLexicon VocalyneData::extractLexicon(const XmlAttributeElement& root)
{
    // Like every other part, one that cannot be read reads as none.
    const std::optional<QByteArray> pls = decodeBase64Bytes(attributeValue(root, kLexicon));
    const auto lexicon = pls && !pls->isEmpty() ? PronunciationLexicon::fromPls(*pls) : std::nullopt;
    return lexicon ? *lexicon : PronunciationLexicon();
}

ActiveStyleTable VocalyneData::extractActiveStyles(const XmlAttributeElement& root) const
{
    // Built apart from the member, so the caller decides when it replaces the live table.
    ActiveStyleTable table;
    for (const QString& line : attributeLines(root, kActiveStyles))
        decodeActiveStyleItem(trimWhiteSpace(line), table);
    return table;
}

void VocalyneData::decodeActiveStyleItem(const QString& line, ActiveStyleTable& table) const
{
    const QStringList parts = line.split(QLatin1Char(' '));
    if (parts.size() < 2)
        return; // no separator: nothing to key the item by
    // The test is for a null string, the sign of a failed decode. Two lines with the same key
    // leave one entry, holding the later item at the earlier position.
    const QString key = decodeBase64ToString(parts.at(0));
    if (key.isNull())
        return;
    const auto archive = archiveFromBase64(parts.at(1));
    table.insert(key, ActiveStyleItem::decode(archive.get(), controller_));
}

void VocalyneData::setCurrentStyleToDocumentStyle()
{
    currentStyleData_ = documentStyle_;
}

void VocalyneData::setCurrentStyleToUserStyle(std::shared_ptr<StyleItem> style)
{
    // The style is not checked against userStyles_. One that is not listed there falls back to the
    // document style at the next load or restore, as its id is not found.
    currentStyleData_ = std::move(style);
}

std::shared_ptr<StyleItem> VocalyneData::lookupStyle(const QString& styleId) const
{
    // A null id means no style and must not match a style whose own id is null.
    if (styleId.isNull())
        return nullptr;
    if (documentStyle_->ID() == styleId)
        return documentStyle_;
    for (const auto& style : userStyles_)
        if (style->ID() == styleId)
            return style;
    return nullptr;
}

int VocalyneData::findUserStyleRow(const QString& styleId) const
{
    // The row counts user styles only, so the id of the document style gives -1 although
    // lookupStyle finds it.
    for (size_t i = 0; i < userStyles_.size(); ++i)
        if (!styleId.isNull() && userStyles_[i]->ID() == styleId)
            return int(i);
    return -1;
}

std::shared_ptr<StyleItem> VocalyneData::pasteItemStyle(const KeyedUnarchiver& archive)
{
    // A style already in the document wins, and the other values in the archive are ignored;
    // pasting the same style twice therefore adds it once.
    if (auto existing = lookupStyle(archive.decodeString(QStringLiteral("id"))))
        return existing;
    auto style = StyleItem::decode(&archive);
    userStyles_.push_back(style);
    return style;
}

TextStorage* VocalyneData::getTextStorage() const
{
    return controller_ ? controller_->textStorage() : nullptr;
}

ActiveStyleTable& VocalyneData::activeStyleItems()
{
    readActiveStylesIfStale();
    return activeStyleItems_;
}

const ActiveStyleTable& VocalyneData::activeStyleItems() const
{
    readActiveStylesIfStale();
    return activeStyleItems_;
}

// The table reflects the marks, so reading it again is no change of the document, and a
// const document may do it.
void VocalyneData::readActiveStylesIfStale() const
{
    // Constness is cast away here so that const lookups and saving can refresh the table too.
    if (activeStylesStale_)
        const_cast<VocalyneData*>(this)->readActiveStylesFromMarks();
}

void VocalyneData::readActiveStylesFromMarks()
{
    // Cleared before the work starts, so an accessor called meanwhile does not begin a second
    // read, and marks changed meanwhile set the flag again.
    activeStylesStale_ = false;
    // An item whose style and range are unchanged stays the same item, selection and all.
    ActiveStyleTable previous;
    // The live table is now empty and is refilled in the order of the stretches; without a storage
    // it stays empty.
    std::swap(previous, activeStyleItems_);
    const TextStorage* storage = getTextStorage();
    if (!storage)
        return;
    for (const auto& [styleId, range] : StyleRanges::appliedStretches(*storage)) {
        const std::shared_ptr<StyleItem> style = findStyleItem(styleId);
        if (!style)
            continue;
        // The old table is searched by range text. A stretch that moved from {12, 5} to {13, 5}
        // misses its old key, so it gets a new item unless one of the same style was already
        // stored at {13, 5}.
        const std::shared_ptr<ActiveStyleItem> kept = previous.value(styleHashOf(range));
        if (kept && kept->styleItemId() == styleId && kept->activeStyleType() == ActiveStyleTypeStyle) {
            kept->setFragmentText(storage->substring(range)); // the same place may hold new text
            addActiveStyleItem(kept);
        } else {
            addActiveStyleItem(std::make_shared<ActiveStyleItem>(*style, range, controller()));
        }
    }
}

std::shared_ptr<ActiveStyleItem> VocalyneData::findActiveStyleItem(TextRange range) const
{
    readActiveStylesIfStale();
    // Compares the items' own ranges instead of looking up the key, so an item whose range was
    // changed after it was stored is still found.
    for (const auto& entry : activeStyleItems_.entries())
        if (entry.second->range() == range)
            return entry.second;
    return nullptr;
}

std::shared_ptr<ActiveStyleItem> VocalyneData::findActiveStyleItemWithLocation(int position) const
{
    readActiveStylesIfStale();
    // If ranges overlap, the first in table order is returned.
    for (const auto& entry : activeStyleItems_.entries())
        if (entry.second->range().contains(position))
            return entry.second;
    return nullptr;
}

void VocalyneData::addActiveStyleItem(std::shared_ptr<ActiveStyleItem> item)
{
    // The key is taken first because the next line moves the pointer away.
    const QString key = item->getStyleHash();
    activeStyleItems_.insert(key, std::move(item));
}

void VocalyneData::removeActiveStyle(TextRange range)
{
    // Works on the table as last read and leaves the marks alone: if the mark is still in the
    // text, the next rebuild brings the item back.
    activeStyleItems_.remove(styleHashOf(range));
}

std::vector<std::shared_ptr<ActiveStyleItem>> VocalyneData::getSortedActiveStyleList() const
{
    readActiveStylesIfStale();
    std::vector<std::shared_ptr<ActiveStyleItem>> items = activeStyleItems_.items();
    // Items starting at the same place keep their table order, so the result is repeatable.
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a->range().location < b->range().location; });
    return items;
}

bool VocalyneData::auditActiveStyles()
{
    const auto sorted = getSortedActiveStyleList();
    if (sorted.empty())
        return false;
    std::vector<std::shared_ptr<ActiveStyleItem>> kept;
    bool merged = false;
    for (const auto& item : sorted) {
        // Comparing with the last kept item is enough because the list is sorted by location. For
        // adjacent items A, B and C of one style, A absorbs B, then the extended A is compared
        // with C and absorbs it too, leaving one.
        if (!kept.empty() && kept.back()->isAdjacent(*item) && kept.back()->styleItemId() == item->styleItemId()) {
            // This changes the shared item itself, so its key in the table no longer fits its
            // range until updateActiveStyleList stores it anew.
            kept.back()->extendRange(item->range());
            merged = true;
        } else {
            kept.push_back(item);
        }
    }
    if (merged)
        updateActiveStyleList(kept);
    return merged;
}

void VocalyneData::updateActiveStyleList(const std::vector<std::shared_ptr<ActiveStyleItem>>& items)
{
    // Every key is computed afresh from the item's present range, and the table takes the order of
    // the list. Items with equal keys collapse into the last one.
    ActiveStyleTable table;
    for (const auto& item : items)
        table.insert(item->getStyleHash(), item);
    activeStyleItems_ = std::move(table);
}

void VocalyneData::createNewMarkerId()
{
    // Replaces the id of an earlier build if there is one, so marks named with that id no longer
    // match the current one.
    currentMarkerId_ = createUuidString();
}

void VocalyneData::clearMarkerId()
{
    // With no value, hasMarkerId is false and currentMarkerId gives an empty string.
    currentMarkerId_.reset();
}
