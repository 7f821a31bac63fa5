// Writes the plug-in data of one device again and again (each time a block
// whose bytes all equal the round number) until it is killed; prints
// "written N" after each stored round. Used to show that a writer killed in
// the middle leaves a whole, consistent database.
//
// With a third argument ROUNDS it stops after that many rounds and ends with
// exit() while its link is still open, as Qt ends a program whose display
// went: nothing of main is destroyed.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/ets2cdi/Ets2Cdi.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    TEts2Cdi link("244_ID", argv[1]);
    const int device = std::atoi(argv[2]);
    const unsigned rounds = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 0;
    std::vector<unsigned char> block(256 * 1024);
    for (unsigned round = 1;; ++round) {
        std::fill(block.begin(), block.end(), static_cast<unsigned char>(round));
        if (!link.BlobWrite(block.data(), static_cast<unsigned long>(block.size() - (round % 7)), device)) return 1;
        std::printf("written %u\n", round);
        std::fflush(stdout);
        if (round == rounds) std::exit(0);
    }
}
