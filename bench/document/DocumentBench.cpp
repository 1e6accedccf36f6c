// getData and loadData of large documents, against the floor of compressing and encoding
// the same XML bytes (what any writer of the file format must at least do).

#include "app/model/VocalyneData.h"
#include "bench/common/DocumentGenerator.h"
#include "bench/common/GuiBenchmarkMain.h"

#include "framework/data/Base64.h"
#include "framework/data/Compression.h"
#include "framework/data/XmlEnvelope.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <map>

namespace {

struct Fixture {
    std::unique_ptr<VocalyneController> controller;
    QByteArray file;
    QByteArray xml;
};

const Fixture& fixture(int megabytes)
{
    static std::map<int, Fixture> made;
    Fixture& f = made[megabytes];
    if (!f.controller) {
        f.controller = std::make_unique<VocalyneController>();
        bench::DocumentShape shape;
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
    for (auto _ : state)
        target.data()->loadData(f.file);
    if (target.data()->getData() != f.file)
        state.SkipWithError("the loaded document differs from the written one");
}

void BM_CompressAndEncodeFloor(benchmark::State& state)
{
    const Fixture& f = fixture(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeBase64WithData(zlibCompressed(f.xml)));
}

} // namespace

BENCHMARK(BM_GetData)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadData)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressAndEncodeFloor)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return bench::runGuiBenchmarks(argc, argv);
}
