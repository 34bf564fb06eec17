// The I/O floor of a conversion: reads INPUT whole, then writes BYTES bytes to
// OUTPUT in one go and syncs them to disk, as the converter does with its
// document.
//   kestrane-bench-floor INPUT BYTES OUTPUT

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s INPUT BYTES OUTPUT\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string output(std::size_t(std::atoll(argv[2])), 'x');
    for (std::size_t i = 0; i < output.size(); i += 4096)  // touch the input so it is really read
        output[i] = input.empty() ? 'x' : input[i % input.size()];
    const int fd = ::open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (std::size_t done = 0; fd >= 0 && done < output.size();) {
        const ssize_t n = ::write(fd, output.data() + done, output.size() - done);
        if (n <= 0)
            return 1;
        done += std::size_t(n);
    }
    return fd >= 0 && ::fsync(fd) == 0 && ::close(fd) == 0 ? 0 : 1;
}
