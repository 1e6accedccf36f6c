#pragma once

#include <QString>
#include <QStringView>
#include <span>
#include <utility>
#include <vector>

// The service's SSML vocabulary, element by element and value by value, with the engines
// that take each. One table (SsmlRules.cpp) that a reader can hold against the service's
// documentation line by line; the markup, `check` and the local service all read it.
class SsmlRules {
public:
    enum Engine { Standard = 1, Neural = 2 }; // the codes the voice table uses
    enum Engines { StandardOnly = 1, NeuralOnly = 2, BothEngines = 3 };

    // How a value is written.
    enum class Form {
        Element,       // the row stands for the element itself; no value
        Words,         // one of the '|'-separated words of `values`
        Text,          // any text
        Percent,       // "N%", N at least `low`
        SignedPercent, // "+N%" or "-N%"
        TractLength,   // "+N%", "-N%" or "N%"
        Decibels,      // "+NdB" or "-NdB"
        Duration,      // "Ns" or "Nms", at most `high` milliseconds when `high` is set
    };
    // A speaking style that only some voices have.
    enum class VoiceStyle { None, Newscaster, Conversational };

    struct Rule {
        const char* element;
        const char* attribute; // null for the element row
        Form form;
        const char* values;    // the words of Form::Words
        Engines engines;       // who takes what this row admits
        double low = 0;
        double high = 0;
        VoiceStyle style = VoiceStyle::None;
        const char* source = nullptr; // the documentation page the row comes from
    };

    using Attributes = std::vector<std::pair<QString, QString>>;

    // Why the service would refuse an element.
    struct Refusal {
        enum Kind { None, UnknownElement, Value, Engine, Style };
        Kind kind = None;
        QString what; // "<emphasis>", "<prosody pitch>", "rate=\"5%\" in <prosody>", "news"
        explicit operator bool() const { return kind != None; }
    };
    // What a voice offers beyond its engine.
    struct Voice {
        bool newscaster = false;
        bool conversational = false;
    };

    static std::span<const Rule> table();
    static bool isElement(QStringView name);
    // Whether the value is written as the row admits.
    static bool admits(const Rule& rule, QStringView value);
    // The first reason the service refuses the element with these attributes (decoded
    // values) from a voice of the engine; none when it takes it. Attributes the table does
    // not name are left to the service.
    static Refusal refusal(int engine, const Voice& voice, QStringView element, const Attributes& attributes);
};
