#pragma once

// A test that needs a tool this machine lacks fails, so a missing tool can never make a suite
// pass without checking. A developer may let it skip instead with VOCALYNE_ALLOW_SKIP=1 (and
// VOCALYNE_REQUIRE_TOOLS unset).

#include <QStandardPaths>
#include <QtTest>

#define VOCALYNE_MISSING_TOOL(problem)                                                           \
    do {                                                                                         \
        if (qEnvironmentVariable("VOCALYNE_ALLOW_SKIP") != QLatin1String("1")                    \
            || qEnvironmentVariableIsSet("VOCALYNE_REQUIRE_TOOLS"))                              \
            QFAIL(qPrintable(QStringLiteral("required here: ") + (problem)));                    \
        QSKIP(qPrintable(problem));                                                              \
    } while (false)

// Declares `variable` as the path of `program`, or fails (skips where allowed) without it.
#define VOCALYNE_FIND_TOOL(variable, program, package)                                           \
    const QString variable = QStandardPaths::findExecutable(QStringLiteral(program));            \
    if (variable.isEmpty())                                                                      \
        VOCALYNE_MISSING_TOOL(QStringLiteral(program " is not installed (Debian package " package ")"))
