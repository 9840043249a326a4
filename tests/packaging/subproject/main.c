/* Prints the Pelco-D command that pans camera 5 left at speed 1. */
#include <stdio.h>

#include "velandrix.h"

int main(void) {
    CPTZInterface* h = PTZOpenInterface();
    uint8_t command[1024];
    int32_t length = 0;
    int32_t i;
    /* The chain stops at the first failure: nothing is loaded into a null handle, and the loop
       below reads the command only when one was built. */
    const int done = h != NULL && PTZLoadProtocolRS(h, 1, "Pelco_Pelco-D") &&
                     PTZGetCommandExt(h, "PANLEFT", 5, 1, 0, command, &length);
    for (i = 0; done && i < length; ++i) {
        printf(i == 0 ? "%02X" : " %02X", command[i]);
    }
    if (done) {
        printf("\n");
    }
    PTZCloseInterface(h);
    return done ? 0 : 1;
}
