// libFuzzer target: an SRT file's bytes through decoding and parsing.
#include "srt.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
        const xmlWrite::SubtitleTable cues = srt::parse(srt::decode(bytes, QStringLiteral("fuzz.srt")), QStringLiteral("fuzz.srt"));
        xmlWrite::Job job;
        job.color = QStringLiteral("FFFFFFFF");
        job.size = QStringLiteral("40");
        job.position = QStringLiteral("9.0");
        job.separation = QStringLiteral("5.5");
        xmlWrite::subtitleText(job, cues, QStringLiteral("id"));
    } catch (const std::runtime_error&) {
        // a clear refusal is a correct answer
    }
    return 0;
}
