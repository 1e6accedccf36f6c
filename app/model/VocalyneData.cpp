#include "app/model/VocalyneData.h"

#include "app/model/ActiveStyleItem.h"
#include "app/model/EditorContents.h"
#include "app/model/StyleItem.h"
#include "app/shell/VocalyneController.h"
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
    const auto found = index_.constFind(key);
    if (found != index_.constEnd()) {
        entries_[*found].second = std::move(item);
        return;
    }
    index_.insert(key, entries_.size());
    entries_.emplace_back(key, std::move(item));
}

void ActiveStyleTable::remove(const QString& key)
{
    const auto found = index_.constFind(key);
    if (found == index_.constEnd())
        return;
    const size_t at = *found;
    index_.erase(found);
    Item removed = std::move(entries_[at].second); // destroyed after the table is consistent
    entries_.erase(entries_.begin() + qsizetype(at));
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
    std::vector<Entry> old;
    old.swap(entries_);
    index_.clear();
}

std::vector<ActiveStyleTable::Item> ActiveStyleTable::items() const
{
    std::vector<Item> result;
    result.reserve(entries_.size());
    for (const Entry& entry : entries_)
        result.push_back(entry.second);
    return result;
}

// --- VocalyneData ---

namespace {
const QString kVoice = QStringLiteral("vid");
const QString kOutputFormat = QStringLiteral("opf");
const QString kSampleRate = QStringLiteral("sr");
const QString kDocumentStyle = QStringLiteral("ds");
const QString kText = QStringLiteral("ts");
const QString kUserStyles = QStringLiteral("us");
const QString kActiveStyles = QStringLiteral("as");

// The lines of a Base64 attribute holding a text of lines; none when it is empty or
// does not decode.
QStringList attributeLines(const XmlElement* root, const QString& name)
{
    const QString text = trimWhiteSpace(decodeBase64ToString(getXMLAttribute(root, name)));
    if (text.isEmpty())
        return {};
    return splitIntoLines(trimWhiteSpace(text));
}

std::unique_ptr<KeyedUnarchiver> archiveFromBase64(const QString& base64)
{
    const std::optional<QByteArray> bytes = decodeBase64ToData(base64);
    return bytes ? KeyedUnarchiver::createKeyedUnarchiver(*bytes) : nullptr;
}

QString nonNull(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}
} // namespace

VocalyneData::VocalyneData(VocalyneController* controller)
    : controller_(controller), documentStyle_(std::make_shared<StyleItem>(true, 0))
{
    currentStyleData_ = documentStyle_;
}

VocalyneData::~VocalyneData() = default;

VocalyneController* VocalyneData::controller() const
{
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
    XmlElement root = createEmptyXMLDocument();
    addXMLAttribute(root, kVoice, intToStr(voice_));
    addXMLAttribute(root, kOutputFormat, intToStr(outputFormat_));
    addXMLAttribute(root, kSampleRate, intToStr(outputSampleRate_));
    addXMLAttribute(root, kDocumentStyle, encodeStyleItem(*documentStyle_));
    addXMLAttribute(root, kText, nonNull(encodeBase64WithData(EditorContents(controller_).encodeAll())));

    QString users;
    for (const auto& style : userStyles_)
        users += encodeStyleItem(*style) + QLatin1Char('\r');
    addXMLAttribute(root, kUserStyles, nonNull(encodeBase64WithString(trimWhiteSpace(users))));

    QString applied;
    for (const auto& [key, item] : activeStyleItems_.entries())
        applied += encodeActiveStyleItem(*item, key) + QLatin1Char('\r');
    addXMLAttribute(root, kActiveStyles, nonNull(encodeBase64WithString(trimWhiteSpace(applied))));

    return strToData(encodeXMLData(root.xmlData()));
}

bool VocalyneData::loadData(const QByteArray& bytes)
{
    readData(bytes);
    return true;
}

VocalyneData::LoadResult VocalyneData::readData(const QByteArray& bytes)
{
    if (bytes.isNull()) {
        if (controller_)
            controller_->updateEditor();
        return LoadResult::NoData;
    }
    // The outer layers are checked before anything changes: a damaged file is reported to
    // the caller and leaves the open document as it was.
    std::optional<XmlElement> root;
    const QString text = dataToStr(bytes);
    if (!text.isNull()) {
        if (const std::optional<QByteArray> xml = decodeXMLData(text))
            root = createXmlWithData(dataToStr(*xml));
    }
    if (!root || root->name() != QLatin1String("root")) {
        if (controller_)
            controller_->updateEditor();
        return LoadResult::Damaged;
    }

    TextStorage* storage = getTextStorage();
    if (storage)
        storage->clear();
    activeStyleItems_.clear();

    voice_ = strToInt(getXMLAttribute(&*root, kVoice));
    outputFormat_ = strToInt(getXMLAttribute(&*root, kOutputFormat));
    outputSampleRate_ = strToInt(getXMLAttribute(&*root, kSampleRate));

    // A document always has a document style: one that cannot be read is a fresh one.
    if (const auto archive = archiveFromBase64(getXMLAttribute(&*root, kDocumentStyle)))
        documentStyle_ = StyleItem::decode(archive.get());
    else
        documentStyle_ = std::make_shared<StyleItem>(true, 0);
    documentStyle_->setIsDocumentStyle(true);
    if (currentStyleData_ && currentStyleData_->isDocumentStyle())
        currentStyleData_ = documentStyle_;

    extractUserStyles(&*root);
    activeStyleItems_ = extractActiveStyles(&*root);

    if (storage) {
        const std::optional<QByteArray> contents = decodeBase64ToData(getXMLAttribute(&*root, kText));
        if (contents && !contents->isEmpty()) {
            TextRange insertion{0, 0};
            EditorContents(controller_).pasteVocalyneData(*contents, insertion);
        }
    }
    if (controller_)
        controller_->updateEditor();
    return LoadResult::Loaded;
}

std::shared_ptr<StyleItem> VocalyneData::decodeStyleItem(const QString& base64) const
{
    const auto archive = archiveFromBase64(base64);
    return StyleItem::decode(archive.get());
}

void VocalyneData::extractUserStyles(const XmlElement* root)
{
    userStyles_.clear();
    for (const QString& line : attributeLines(root, kUserStyles))
        userStyles_.push_back(decodeStyleItem(line));
}

ActiveStyleTable VocalyneData::extractActiveStyles(const XmlElement* root) const
{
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
    currentStyleData_ = std::move(style);
}

std::shared_ptr<StyleItem> VocalyneData::lookupStyle(const QString& styleId) const
{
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
    for (size_t i = 0; i < userStyles_.size(); ++i)
        if (!styleId.isNull() && userStyles_[i]->ID() == styleId)
            return int(i);
    return -1;
}

std::shared_ptr<StyleItem> VocalyneData::pasteItemStyle(const KeyedUnarchiver& archive)
{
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

std::shared_ptr<ActiveStyleItem> VocalyneData::findActiveStyleItem(TextRange range) const
{
    for (const auto& entry : activeStyleItems_.entries())
        if (entry.second->range() == range)
            return entry.second;
    return nullptr;
}

std::shared_ptr<ActiveStyleItem> VocalyneData::findActiveStyleItemWithLocation(int position) const
{
    for (const auto& entry : activeStyleItems_.entries())
        if (entry.second->range().contains(position))
            return entry.second;
    return nullptr;
}

void VocalyneData::addActiveStyleItem(std::shared_ptr<ActiveStyleItem> item)
{
    const QString key = item->getStyleHash();
    activeStyleItems_.insert(key, std::move(item));
}

void VocalyneData::removeActiveStyle(TextRange range)
{
    activeStyleItems_.remove(styleHashOf(range));
}

std::vector<std::shared_ptr<ActiveStyleItem>> VocalyneData::getSortedActiveStyleList() const
{
    std::vector<std::shared_ptr<ActiveStyleItem>> items = activeStyleItems_.items();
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
        if (!kept.empty() && kept.back()->isAdjacent(*item) && kept.back()->styleItemId() == item->styleItemId()) {
            kept.back()->extendRange(item->range());
            item->clearStyleViews();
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
    ActiveStyleTable table;
    for (const auto& item : items)
        table.insert(item->getStyleHash(), item);
    activeStyleItems_ = std::move(table);
}

void VocalyneData::createNewMarkerId()
{
    currentMarkerId_ = createUuidString();
}

void VocalyneData::clearMarkerId()
{
    currentMarkerId_ = QStringLiteral("garbage");
}
