// A C++ program built against an installed zuv through find_package(zuv).
#include <cstdio>
#include <string>

#include <zuv.hpp>

int main() {
    const zuv::result r = zuv::convert("\xc6\xfc\xcb\xdc\xb8\xec\n", "JISBB");
    std::printf("convert %s", std::string(zuv::name(r.code)).c_str());
    for (unsigned char c : r.text) std::printf(" %02x", c);
    std::printf("\ncheck %s\n", std::string(zuv::name(zuv::check("\x93\xfa\x96\x7b\n"))).c_str());
}
