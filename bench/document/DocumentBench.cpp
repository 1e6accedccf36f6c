// getData and readData of large documents, against the floor of compressing and encoding
// the same XML bytes (what any writer of the file format must at least do).

#include "app/model/VocalyneData.h"
#include "app/speech/RequestCheck.h"
#include "app/speech/RequestList.h"
#include "bench/common/DocumentGenerator.h"
#include "bench/common/GuiBenchmarkMain.h"

#include "framework/data/Base64.h"
#include "framework/data/Compression.h"
#include "framework/data/XmlEnvelope.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <map>

namespace {

// One generated document in three forms: the live controller, the file bytes `getData` wrote from
// it, and the XML decoded back out of those bytes.
struct Fixture {
    std::unique_ptr<VocalyneController> controller;
    QByteArray file;
    QByteArray xml;
};

const Fixture& fixture(int megabytes)
{
    // Kept for the whole run, so benchmarks of the same size share one document. Adding another
    // size leaves earlier references valid, because `std::map` does not move its elements.
    static std::map<int, Fixture> made;
    Fixture& f = made[megabytes];
    if (!f.controller) {
        f.controller = std::make_unique<VocalyneController>();
        bench::DocumentShape shape;
        // 4 gives 4,194,304 characters. Markers and applied styles keep their default of 2000
        // each, so a larger document is also sparser: one of each about every 524 characters at 1,
        // every 2097 at 4.
        shape.textUnits = megabytes << 20;
        bench::generateDocument(*f.controller, shape);
        f.file = f.controller->data()->getData();
        f.xml = *decodeXMLData(QString::fromUtf8(f.file), VocalyneData::maxUnpackedDocumentSize);
    }
    return f;
}

void BM_GetData(benchmark::State& state)
{
    const Fixture& f = fixture(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(f.controller->data()->getData());
    state.counters["file_bytes"] = double(f.file.size());
    state.counters["xml_bytes"] = double(f.xml.size());
}

void BM_LoadData(benchmark::State& state)
{
    const Fixture& f = fixture(int(state.range(0)));
    VocalyneController target;
    // One target takes all the reads, so every pass after the first starts from a document already
    // loaded.
    for (auto _ : state)
        target.data()->readData(f.file);
    // Outside the timed loop: writing the loaded document again must give the same bytes.
    if (target.data()->getData() != f.file)
        state.SkipWithError("the loaded document differs from the written one");
}

void BM_CompressAndEncodeFloor(benchmark::State& state)
{
    const Fixture& f = fixture(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeBase64WithData(zlibCompressed(f.xml)));
}

// One paragraph of N markers (or N styled runs) between words: the file is read back and
// checked as `check` does. Time per marker must not grow with N.
const QByteArray& oneParagraphFile(int count, bool markers)
{
    static std::map<std::pair<int, bool>, QByteArray> made;
    QByteArray& file = made[{count, markers}];
    if (file.isEmpty()) {
        VocalyneController controller;
        bench::DocumentShape shape;
        // Eight characters per piece makes the generator's step 8: markers land at 0, 8, 16 and so
        // on, while styled runs cover 4 characters from 1, 9, 17, with plain text between them.
        shape.textUnits = count * 8;
        shape.markers = markers ? count : 0;
        shape.appliedStyles = markers ? 0 : count;
        shape.lineLength = 0; // no line breaks
        bench::generateDocument(controller, shape);
        file = controller.data()->getData();
    }
    return file;
}

void checkOneParagraph(benchmark::State& state, bool markers)
{
    const int count = int(state.range(0));
    const QByteArray& file = oneParagraphFile(count, markers);
    for (auto _ : state) {
        // A fresh controller each pass, so its construction and destruction are part of the
        // measured time.
        VocalyneController controller;
        controller.data()->readData(file);
        const RequestList list(controller.textStorage()->string(), controller.data());
        benchmark::DoNotOptimize(RequestCheck::check(list.requests()));
    }
    // Reports items per second: a rate that falls as the count rises means the time per item is
    // growing.
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_CheckMarkersInOneParagraph(benchmark::State& state) { checkOneParagraph(state, true); }
void BM_CheckRunsInOneParagraph(benchmark::State& state) { checkOneParagraph(state, false); }

} // namespace

BENCHMARK(BM_GetData)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadData)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
// Runs with 1024, 4096 and 16384 markers.
BENCHMARK(BM_CheckMarkersInOneParagraph)->RangeMultiplier(4)->Range(1 << 10, 1 << 14)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckRunsInOneParagraph)->RangeMultiplier(4)->Range(1 << 10, 1 << 14)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressAndEncodeFloor)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return bench::runGuiBenchmarks(argc, argv);
}
