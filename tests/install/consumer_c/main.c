/* A C program built against an installed zuv through pkg-config. */
#include <stdio.h>
#include <string.h>

#include <zuv.h>

int main(void) {
    static const char euc[] = "\xc6\xfc\xcb\xdc\xb8\xec\n";
    char out[64];
    size_t len = 0, i;
    int code = ZUV_convert(out, sizeof out, &len, "SJIS", euc, strlen(euc), "AUTO", 0, 0, 0);
    printf("convert %d", code);
    for (i = 0; i < len; ++i) printf(" %02x", (unsigned char)out[i]);
    printf("\ncheck %d\n", ZUV_check("\x93\xfa\x96\x7b\x8c\xea\n", 0));
    return 0;
}
