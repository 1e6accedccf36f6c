/*
 * Moves pronunciations between a document and a PLS file, in either direction. runLexicon checks
 * the arguments and loads the document first in both cases, then hands it to importLexicon, which
 * changes the document and saves it over itself, or to exportLexicon, which only reads it and
 * writes the PLS file. Each step that fails prints its reason and returns the exit code.
 */
#include "app/cli/CliCommand.h"
#include "app/model/VocalyneData.h"
#include "app/shell/Document.h"
#include "app/shell/VocalyneController.h"
#include "app/speech/DocumentLexicon.h"
#include "platform/DurableFile.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString kUsage = QStringLiteral("usage: vocalyne-cli lexicon import|export DOC LEXICON.pls");

// The lexicon in the PLS file; null after saying why.
std::optional<PronunciationLexicon> readLexiconOrReport(const QString& path)
{
    // Only a regular file: a pipe would block and a device never ends.
    if (QFileInfo::exists(path) && !QFileInfo(path).isFile()) {
        cliError(QStringLiteral("The lexicon %1 could not be read: it is not a regular file.").arg(path));
        return std::nullopt;
    }
    QFile file(path);
    // A missing file passes the check above and is reported here, with the system's reason.
    if (!file.open(QIODevice::ReadOnly)) {
        cliError(QStringLiteral("The lexicon %1 could not be opened: %2.").arg(path, file.errorString()));
        return std::nullopt;
    }
    // One byte over the limit is enough for the reader to refuse it as too large.
    const QByteArray bytes = file.read(PronunciationLexicon::maxPlsSize + 1);
    QString error;
    auto lexicon = PronunciationLexicon::fromPls(bytes, &error);
    if (!lexicon)
        cliError(QStringLiteral("%1: %2").arg(path, error));
    return lexicon;
}

int importLexicon(Document& document, const QString& documentPath, const QString& plsPath)
{
    // Read before the document is touched, so a PLS file that is refused leaves the document as it
    // was.
    const auto lexicon = readLexiconOrReport(plsPath);
    if (!lexicon)
        return CliUnreadable;
    document.controller()->data()->setLexicon(*lexicon);
    QString error;
    if (!document.saveToFile(documentPath, &error)) {
        cliError(error);
        return CliUnreadable;
    }
    return CliOk;
}

int exportLexicon(Document& document, const QString& documentPath, const QString& plsPath)
{
    // A path where nothing exists yet is fine: the file is made there.
    if (QFileInfo::exists(plsPath) && !QFileInfo(plsPath).isFile()) {
        cliError(QStringLiteral("%1 is not a regular file.").arg(plsPath));
        return CliUsage;
    }
    // Compares identities, not spellings, so "./a" and "a" count as one file. Without this the
    // export would replace the document with its own lexicon.
    if (fileIdentity(plsPath) == fileIdentity(documentPath)) {
        cliError(QStringLiteral("%1 is the document itself.").arg(plsPath));
        return CliUsage;
    }
    QString why;
    if (!writeFileDurably(plsPath, DocumentLexicon::pls(*document.controller()->data()), &why)) {
        cliError(QStringLiteral("The lexicon could not be saved: %1.").arg(why));
        return CliUnreadable;
    }
    return CliOk;
}

int runLexicon(const QStringList& args)
{
    const bool import = !args.isEmpty() && args.first() == QLatin1String("import");
    const bool exportIt = !args.isEmpty() && args.first() == QLatin1String("export");
    // The size is tested first, which keeps at(1) and at(2) in range. Past this point exactly one
    // of the two flags is true, so the choice below needs to look at import alone.
    if (args.size() != 3 || !(import || exportIt) || args.at(1).isEmpty() || args.at(2).isEmpty()) {
        cliError(kUsage);
        return CliUsage;
    }
    Document document;
    if (!readDocumentOrReport(document, args.at(1)))
        return CliUnreadable;
    return import ? importLexicon(document, args.at(1), args.at(2)) : exportLexicon(document, args.at(1), args.at(2));
}

const CliCommand::Registration registration({
    QStringLiteral("lexicon"),
    QStringLiteral("import|export DOC LEXICON.pls"),
    QStringLiteral("Replace the document's pronunciations with those of a PLS 1.0 file (saving the document in "
                   "place), or write them out as one."),
    runLexicon,
});

} // namespace
