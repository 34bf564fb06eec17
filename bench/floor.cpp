// The I/O floor of a conversion: reads INPUT whole, then writes BYTES bytes to
// OUTPUT in one go, as the converter does with its document.
//   kestrane-bench-floor INPUT BYTES OUTPUT

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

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
    std::ofstream out(argv[3], std::ios::binary);
    out.write(output.data(), std::streamsize(output.size()));
    return out ? 0 : 1;
}
