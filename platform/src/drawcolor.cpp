#include <platform/drawcolor.h>

#include <algorithm>

namespace platform {

namespace {
int drawr = 255, drawg = 255, drawb = 255;
}  // namespace

void setdrawcolor(int r, int g, int b) {
    drawr = std::clamp(r, 0, 255);
    drawg = std::clamp(g, 0, 255);
    drawb = std::clamp(b, 0, 255);
}

void getdrawcolor(int& r, int& g, int& b) {
    r = drawr;
    g = drawg;
    b = drawb;
}

}  // namespace platform
