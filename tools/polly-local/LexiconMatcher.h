#pragma once

#include "tools/polly-local/PlsLexicon.h"
#include "tools/polly-local/SpeechScript.h"

#include <QByteArray>

// Applies pronunciation lexicons to a script as the service does before it speaks: only
// lexicons of the language spoken take part; a written form matches whole words of the
// text outside tags, case and all, and a form of several words matches those words with
// only white space between them. At each word the first lexicon (in the order named) that
// has a match wins; within it the longest written form, and of equal ones the first lexeme.
// What an alias says is not looked up again, and words inside <phoneme> or <sub> keep the
// pronunciation the SSML gives them.
class LexiconMatcher {
public:
    static void apply(SpeechScript& script, const QList<PlsLexicon>& lexicons, const QByteArray& language);
};
