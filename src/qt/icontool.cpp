// orvelin-icon SIZE FILE: writes the program's icon as a PNG of SIZE pixels
// square, for the icon theme an installation fills.
#include <cstdio>
#include <cstdlib>

#include "qt/appicon.h"

int main(int argc, char** argv) {
    int size = argc == 3 ? std::atoi(argv[1]) : 0;
    if (size < 8 || size > 1024) {
        std::fprintf(stderr, "usage: orvelin-icon SIZE FILE (SIZE 8 to 1024)\n");
        return 2;
    }
    if (!orvelin::qt::appIconImage(size).save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "orvelin-icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
