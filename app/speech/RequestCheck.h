#pragma once

#include "app/speech/RequestData.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <utility>
#include <vector>

// One reason the service would refuse a request of a build.
struct RequestProblem {
    size_t request = 0; // index in the request list
    int position = -1;  // where the request starts in the editor text
    QString reason;
    bool lexicon = false; // a problem of the script's pronunciation lexicon, which every request names
};

class RequestList;

// What the service takes, checked before anything is sent (and billed): a voice offered
// with the request's engine, well-formed SSML, only the elements, attributes and values of
// SsmlRules that the engine takes (for typed markup as for what the styles make) and the
// service's length limits. A breath with a recording is never sent, so nothing of it is
// checked.
class RequestCheck {
public:
    static constexpr qsizetype maxBilledCharacters = 3000;
    static constexpr qsizetype maxTotalCharacters = 6000;

    // Characters the service bills for an SSML text: its text content, with tags and
    // comments left out and each reference ("&amp;", "&#233;") counted as the one
    // character it stands for; a character outside the Basic Multilingual Plane is one.
    static qsizetype billedCharacters(QStringView ssml);

    // Every reason the service would refuse the request; empty when it would take it.
    static QStringList problems(const RequestData& request);
    // The problems of a whole build, in request order.
    static std::vector<RequestProblem> check(const std::vector<RequestData>& requests);
    // Those of the build's lexicon (which the service would refuse before any request), then
    // those of its requests.
    static std::vector<RequestProblem> check(const RequestList& list);
    // Each problem as "LINE:COLUMN: reason", the place in `text` (the editor text the requests
    // were made from) where its request starts; a lexicon's as "lexicon: reason".
    static QStringList placedProblems(const std::vector<RequestProblem>& problems, const QString& text);

};

// 1-based line and column of positions in an editor text, asked in increasing order
// (each answer continues from the last one). Columns count characters: a marker is one, and
// so is a character outside the Basic Multilingual Plane.
class TextLocator {
public:
    explicit TextLocator(const QString& text) : m_text(text) {}
    std::pair<int, int> locate(int position);

private:
    const QString& m_text;
    int m_at = 0;
    int m_line = 1;
    int m_column = 1;
};
