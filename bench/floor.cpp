// The I/O floor of a conversion: reads INPUT and writes BYTES bytes to OUTPUT,
// synced to disk, with nothing in between.
//   kestrane-bench-floor whole INPUT BYTES OUTPUT
//   kestrane-bench-floor stream INPUT BYTES OUTPUT
// "whole" does what the converter does with its files: it reads the input with
// read() into one buffer of the file's size and writes the output in one go.
// "stream" reads and writes in pieces of 1 MiB, so it holds almost nothing.
// Each output byte is taken from the input, so that neither side can be skipped.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t piece = 1 << 20;

[[noreturn]] void fail(const char* what, const char* path)
{
    std::fprintf(stderr, "kestrane-bench-floor: %s %s: %s\n", what, path, std::strerror(errno));
    std::exit(1);
}

// Reads up to `size` bytes; fewer only at the end of the file.
std::size_t readFully(int fd, char* into, std::size_t size, const char* path)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, into + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail("cannot read", path);
        if (n == 0)
            break;
        done += std::size_t(n);
    }
    return done;
}

void writeFully(int fd, const char* from, std::size_t size, const char* path)
{
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, from + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail("cannot write", path);
        done += std::size_t(n);
    }
}

// Fills `output` with bytes of `input`, repeated as needed.
void fillFrom(const char* input, std::size_t inputSize, char* output, std::size_t outputSize)
{
    if (inputSize == 0) {
        std::fill_n(output, outputSize, 'x');
        return;
    }
    for (std::size_t done = 0; done < outputSize;) {
        const std::size_t n = std::min(inputSize, outputSize - done);
        std::copy_n(input, n, output + done);
        done += n;
    }
}

int openInput(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail("cannot open", path);
    return fd;
}

int openOutput(const char* path)
{
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        fail("cannot create", path);
    return fd;
}

void syncAndClose(int fd, const char* path)
{
    if (::fsync(fd) != 0 || ::close(fd) != 0)
        fail("cannot sync", path);
}

void whole(const char* inputPath, std::size_t outputSize, const char* outputPath)
{
    const int in = openInput(inputPath);
    struct stat status {};
    if (::fstat(in, &status) != 0)
        fail("cannot stat", inputPath);
    const std::unique_ptr<char[]> input(new char[std::size_t(status.st_size)]);  // left unfilled: read() fills it
    const std::size_t inputSize = readFully(in, input.get(), std::size_t(status.st_size), inputPath);
    ::close(in);

    const std::unique_ptr<char[]> output(new char[outputSize]);
    fillFrom(input.get(), inputSize, output.get(), outputSize);
    const int out = openOutput(outputPath);
    writeFully(out, output.get(), outputSize, outputPath);
    syncAndClose(out, outputPath);
}

void stream(const char* inputPath, std::size_t outputSize, const char* outputPath)
{
    const int in = openInput(inputPath);
    const int out = openOutput(outputPath);
    const std::unique_ptr<char[]> input(new char[piece]), output(new char[piece]);
    std::size_t inputSize = 0, written = 0;
    bool inputLeft = true;
    while (inputLeft || written < outputSize) {
        if (inputLeft) {
            const std::size_t n = readFully(in, input.get(), piece, inputPath);
            inputLeft = n == piece;
            if (n > 0)
                inputSize = n;
        }
        const std::size_t n = std::min(piece, outputSize - written);
        fillFrom(input.get(), inputSize, output.get(), n);
        writeFully(out, output.get(), n, outputPath);
        written += n;
    }
    ::close(in);
    syncAndClose(out, outputPath);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc == 5 ? argv[1] : "";
    if (mode != "whole" && mode != "stream") {
        std::fprintf(stderr, "usage: %s whole|stream INPUT BYTES OUTPUT\n", argv[0]);
        return 2;
    }
    const std::size_t bytes = std::size_t(std::strtoull(argv[3], nullptr, 10));
    if (mode == "whole")
        whole(argv[2], bytes, argv[4]);
    else
        stream(argv[2], bytes, argv[4]);
    return 0;
}
