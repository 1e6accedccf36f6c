#pragma once

// A test that needs a tool this machine lacks is skipped, except where every tool must be
// there (VOCALYNE_REQUIRE_TOOLS set, as in continuous integration): there the lack fails it,
// so a missing tool can never make a suite pass without checking.

#include <QStandardPaths>
#include <QtTest>

#define VOCALYNE_MISSING_TOOL(problem)                                                           \
    do {                                                                                         \
        if (qEnvironmentVariableIsSet("VOCALYNE_REQUIRE_TOOLS"))                                 \
            QFAIL(qPrintable(QStringLiteral("required here: ") + (problem)));                    \
        QSKIP(qPrintable(problem));                                                              \
    } while (false)

// Declares `variable` as the path of `program`, or skips (fails where required) without it.
#define VOCALYNE_FIND_TOOL(variable, program, package)                                           \
    const QString variable = QStandardPaths::findExecutable(QStringLiteral(program));            \
    if (variable.isEmpty())                                                                      \
        VOCALYNE_MISSING_TOOL(QStringLiteral(program " is not installed (Debian package " package ")"))
