/* The README's example: open a handle, load a built-in definition, list its function groups. */
#include <stdio.h>

#include "velandrix.h"

int main(void) {
    CPTZInterface* h = PTZOpenInterface();
    char groups[256];
    uint32_t length = sizeof groups;
    if (h == NULL || !PTZLoadProtocolRS(h, 1, "Pelco_Pelco-D")) return 1;
    if (PTZEnumerateFunction(h, groups, &length)) printf("%s\n", groups);
    PTZCloseInterface(h);
    return 0;
}
