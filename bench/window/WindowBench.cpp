// The document window on the offscreen platform: a key press in the middle of a long script
// (in plain text and inside a style) until its line is painted again, also while recovery
// copies are being written, the main thread's work once typing pauses, one snapshot undo step on that script, a change of the editor
// size, opening the 1 MB script (and one paragraph of many markers) in a window, and the main thread's share of a recovery copy of
// that script.
#include "app/model/StyleItem.h"
#include "app/model/VocalyneData.h"
#include "app/shell/Document.h"
#include "app/shell/VocalyneController.h"
#include "app/ui/AppDelegate.h"
#include "app/ui/EditorTextView.h"
#include "app/ui/GlobalResources.h"
#include "app/ui/VocalyneWindowController.h"
#include "bench/common/DocumentGenerator.h"
#include "bench/common/GuiBenchmarkMain.h"
#include "platform/DocumentRecovery.h"
#include "platform/RecoveryStore.h"
#include "platform/SnapshotWriter.h"
#include "platform/TextStorage.h"
#include "platform/UndoManager.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextEdit>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <time.h>

namespace {

struct Program {
    QTemporaryDir home;
    std::unique_ptr<GlobalResources> resources;
    std::unique_ptr<AppDelegate> app;

    Program()
    {
        qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
        qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
        resources = std::make_unique<GlobalResources>();
        app = std::make_unique<AppDelegate>(resources->preferences(), resources->help());
    }

    // A script of the shape saved to a file, once per shape.
    QString scriptFile(const bench::DocumentShape& shape, const QString& name)
    {
        const QString path = home.filePath(name);
        if (QFile::exists(path))
            return path;
        Document document;
        bench::generateDocument(*document.controller(), shape);
        document.saveToFile(path);
        return path;
    }

    VocalyneWindowController* open(const QString& path)
    {
        app->openFile(path);
        VocalyneWindowController* window = app->windows().back();
        QApplication::processEvents();
        return window;
    }

    void closeAll()
    {
        for (VocalyneWindowController* window : app->windows()) {
            window->document()->updateChangeCount(ChangeCount::ChangeCleared);
            window->close();
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
};

Program& program()
{
    static Program instance;
    return instance;
}

// 100k characters, 1,000 styled stretches, 500 markers.
const bench::DocumentShape longScript{100'000, 1000, 500, 20};

void sendKey(QWidget* widget, Qt::Key key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

double percentile(std::vector<double>& millis, size_t percent)
{
    std::sort(millis.begin(), millis.end());
    return millis[std::min(millis.size() - 1, millis.size() * percent / 100)];
}

void reportPercentiles(benchmark::State& state, std::vector<double>& millis)
{
    if (millis.empty())
        return;
    state.counters["p50_ms"] = percentile(millis, 50);
    state.counters["p95_ms"] = percentile(millis, 95);
}

// Key presses timed one by one: until the repaint (p50_ms, p95_ms), the main thread's own
// processor time in them (cpu_p95_ms), and the share of them during which the system gave the
// processor to another thread or program (switched_pct). A press that was switched out waits
// a scheduler turn (a few milliseconds) that is the machine's, not the editor's.
class KeystrokeTimes {
public:
    template <class Press>
    void time(Press&& press)
    {
        const long switchesBefore = involuntarySwitches();
        const double cpuBefore = threadMillis();
        const auto start = std::chrono::steady_clock::now();
        press();
        m_wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        m_cpu.push_back(threadMillis() - cpuBefore);
        m_switched += involuntarySwitches() > switchesBefore ? 1 : 0;
    }

    void report(benchmark::State& state)
    {
        if (m_wall.empty())
            return;
        state.counters["switched_pct"] = 100.0 * m_switched / double(m_wall.size());
        state.counters["cpu_p95_ms"] = percentile(m_cpu, 95);
        reportPercentiles(state, m_wall);
    }

private:
    static double threadMillis()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    }
    static long involuntarySwitches()
    {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_nivcsw;
    }

    std::vector<double> m_wall;
    std::vector<double> m_cpu;
    int m_switched = 0;
};

// The first position at or after `from` that is (or is not) inside a styled stretch.
int positionAfter(VocalyneWindowController* window, int from, bool styled)
{
    const TextStorage* text = window->document()->controller()->textStorage();
    for (const TextRun& run : text->runs({from, text->length() - from}))
        if (!run.attachment && run.audioStyle.isNull() != styled && run.range.length > 2)
            return run.range.location + 1;
    return from;
}

// Opens the long script with the caret in its middle, inside a styled stretch or outside any,
// and in view; returns its editor.
QTextEdit* openLongScriptAtMiddle(bool styled)
{
    VocalyneWindowController* window = program().open(program().scriptFile(longScript, "long.vocalyne"));
    QTextEdit* editor = window->editorView();
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(positionAfter(window, editor->document()->characterCount() / 2, styled));
    editor->setTextCursor(cursor);
    editor->ensureCursorVisible();
    QApplication::processEvents();
    return editor;
}

// Types a letter, or takes the last one back, and paints what changed.
void typeOrTakeBack(QTextEdit* editor, bool typeLetter)
{
    sendKey(editor, typeLetter ? Qt::Key_A : Qt::Key_Backspace, typeLetter ? QStringLiteral("a") : QString());
    editor->viewport()->repaint();
}

// A letter typed, then taken back, in the middle of the script; each until the editor has
// painted what changed. Inside a styled stretch the letter also takes the stretch's style.
void BM_KeystrokeToRepaint(benchmark::State& state)
{
    QTextEdit* editor = openLongScriptAtMiddle(state.range(0) != 0);
    KeystrokeTimes times;
    bool typeLetter = true;
    for (auto _ : state) {
        times.time([&] { typeOrTakeBack(editor, typeLetter); });
        typeLetter = !typeLetter;
    }
    times.report(state);
    program().closeAll();
}
BENCHMARK(BM_KeystrokeToRepaint)->ArgName("insideStyle")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(400);

// The same key presses while the writer thread makes and writes a recovery copy of the script
// again and again: a new copy is asked for (its snapshot taken, untimed) whenever the last one
// is written, so every timed key press overlaps the encoding, compression and flush of a copy.
void BM_KeystrokeWhileCopiesAreWritten(benchmark::State& state)
{
    QTextEdit* editor = openLongScriptAtMiddle(false);
    DocumentRecovery* recovery = program().app->documentRecovery();
    std::atomic<int> written = 0;
    const QMetaObject::Connection counting = QObject::connect(program().app->recoveryStore()->writer(), &SnapshotWriter::written,
                     [&written](const QString& path, bool) {
                         if (path.endsWith(RecoveryStore::copyFileSuffix()))
                             ++written;
                     });
    sendKey(editor, Qt::Key_A, QStringLiteral("a")); // edited, so there is a copy to make
    KeystrokeTimes times;
    int asked = 0;
    bool typeLetter = false;
    for (auto _ : state) {
        state.PauseTiming();
        if (written == asked) {
            recovery->writeAllNow();
            ++asked;
        }
        state.ResumeTiming();
        times.time([&] { typeOrTakeBack(editor, typeLetter); });
        typeLetter = !typeLetter;
    }
    program().app->recoveryStore()->waitUntilIdle();
    QObject::disconnect(counting);
    state.counters["copies"] = double(written);
    times.report(state);
    program().closeAll();
}
BENCHMARK(BM_KeystrokeWhileCopiesAreWritten)->Unit(benchmark::kMillisecond)->Iterations(400);

// A key press in the long script, then a pause in the typing: the main thread's work once the
// window's timers for a pause have fired (the cost estimate, 700 ms after the last key). A key
// pressed meanwhile waits for it.
void BM_TypingPause(benchmark::State& state)
{
    QTextEdit* editor = openLongScriptAtMiddle(false);
    bool typeLetter = true;
    for (auto _ : state) {
        state.PauseTiming();
        typeOrTakeBack(editor, typeLetter);
        QApplication::processEvents();
        typeLetter = !typeLetter;
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        state.ResumeTiming();
        QApplication::processEvents();
    }
    program().closeAll();
}
BENCHMARK(BM_TypingPause)->Unit(benchmark::kMillisecond)->Iterations(5);

// One snapshot step on the long script: a style applied to a sentence as one undo step (the
// document's bytes taken before and after), then undone and redone.
void BM_SnapshotUndoStep(benchmark::State& state)
{
    VocalyneWindowController* window = program().open(program().scriptFile(longScript, "long.vocalyne"));
    VocalyneController* controller = window->document()->controller();
    UndoManager* undo = window->document()->undoManager();
    const std::shared_ptr<StyleItem> style = controller->data()->userStyles().front();
    const int middle = positionAfter(window, controller->textStorage()->length() / 2, false);
    std::vector<double> record, back, again;
    auto time = [](std::vector<double>& into, const std::function<void()>& run) {
        const auto start = std::chrono::steady_clock::now();
        run();
        into.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    };
    for (auto _ : state) {
        time(record, [&] {
            controller->recordSnapshotStep(QStringLiteral("Apply Style"), [&] {
                window->document()->controller()->applyStyle(*style, {middle, 40});
                window->updateEditor();
            });
        });
        time(back, [&] { undo->undo(); });
        time(again, [&] { undo->redo(); });
        state.PauseTiming();
        undo->undo();
        undo->removeAllActions();
        state.ResumeTiming();
    }
    std::sort(record.begin(), record.end());
    std::sort(back.begin(), back.end());
    std::sort(again.begin(), again.end());
    state.counters["record_ms"] = record[record.size() / 2];
    state.counters["undo_ms"] = back[back.size() / 2];
    state.counters["redo_ms"] = again[again.size() / 2];
    state.counters["step_bytes"] = 2.0 * double(controller->data()->getSettingsAndStylesData().size());
    program().closeAll();
}
BENCHMARK(BM_SnapshotUndoStep)->Unit(benchmark::kMillisecond)->Iterations(10);

// Small and Large in turn on the long script: the whole text laid out again and painted.
void BM_EditorSizeChange(benchmark::State& state)
{
    VocalyneWindowController* window = program().open(program().scriptFile(longScript, "long.vocalyne"));
    int tag = 1;
    for (auto _ : state) {
        window->editorTextSizeAction(tag);
        window->editorView()->viewport()->repaint();
        tag = tag == 1 ? 3 : 1;
    }
    program().closeAll();
}
BENCHMARK(BM_EditorSizeChange)->Unit(benchmark::kMillisecond)->Iterations(20);

// The 1 MB script with 2,000 styled stretches and 2,000 markers, from its file to a shown window.
void BM_OpenInWindow(benchmark::State& state)
{
    const QString path = program().scriptFile(bench::DocumentShape{}, "large.vocalyne");
    for (auto _ : state) {
        VocalyneWindowController* window = program().open(path);
        window->editorView()->viewport()->repaint();
        state.PauseTiming();
        program().closeAll();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenInWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

// A script of one paragraph holding N markers (or N styled stretches), from its file to a
// shown window: the time per marker must not grow with N.
void BM_OpenOneParagraph(benchmark::State& state)
{
    const int count = int(state.range(0));
    const bool styles = state.range(1) != 0;
    bench::DocumentShape shape{count * 8, styles ? count : 0, styles ? 0 : count, 20};
    shape.lineLength = 0;
    const QString path =
        program().scriptFile(shape, QStringLiteral("paragraph-%1-%2.vocalyne").arg(count).arg(int(styles)));
    for (auto _ : state) {
        VocalyneWindowController* window = program().open(path);
        window->editorView()->viewport()->repaint();
        state.PauseTiming();
        program().closeAll();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_OpenOneParagraph)->ArgNames({"count", "styles"})->ArgsProduct({{2000, 8000}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(2);

// The main thread's part of a recovery copy of the 1 MB script in its window: the snapshot.
// What the writer thread then does with it (the file bytes) is reported beside it.
void BM_RecoverySnapshot(benchmark::State& state)
{
    VocalyneWindowController* window = program().open(program().scriptFile(bench::DocumentShape{}, "large.vocalyne"));
    Document* document = window->document();
    std::vector<double> millis;
    std::function<QByteArray()> snapshot;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        snapshot = document->snapshotOfType();
        millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        snapshot = nullptr;
        state.ResumeTiming();
    }
    const auto start = std::chrono::steady_clock::now();
    const QByteArray bytes = document->snapshotOfType()();
    state.counters["writer_ms"] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.counters["file_bytes"] = double(bytes.size());
    reportPercentiles(state, millis);
    program().closeAll();
}
BENCHMARK(BM_RecoverySnapshot)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char** argv)
{
    return bench::runGuiBenchmarks<QApplication>(argc, argv);
}
