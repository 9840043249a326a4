/* A host that drives a Pelco-D camera on a serial line: velandrix builds each command, the host
 * writes it to the line.
 *
 *     serial_host DEVICE [CAMERA]      e.g. serial_host /dev/ttyUSB0 2
 *
 * Camera CAMERA (default 1) pans left at speed 3 for half a second, stops, and goes to preset 1.
 * The line is set to 2400 baud, 8 data bits, no parity, one stop bit, raw bytes: the usual
 * settings of a Pelco-D camera. */
#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "velandrix.h"

struct step {
    const char* function; /* as the definition names it */
    int32_t parameter;    /* speed, preset number, ... */
    long hold_ms;         /* how long to wait before the next command */
};

static const struct step steps[] = {
    {"PANLEFT", 3, 500},
    {"PANTILTSTOP", 0, 0},
    {"PRESETGOTO", 1, 0},
};

/* Sets the line to raw 8N1 bytes at `speed`, without flow control. */
static int configure_line(int fd, speed_t speed) {
    struct termios settings;
    if (tcgetattr(fd, &settings) != 0)
        return -1;
    settings.c_iflag &=
        ~(tcflag_t)(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    settings.c_oflag &= ~(tcflag_t)OPOST;
    settings.c_lflag &= ~(tcflag_t)(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    settings.c_cflag &= ~(tcflag_t)(CSIZE | PARENB | CSTOPB);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    if (cfsetispeed(&settings, speed) != 0 || cfsetospeed(&settings, speed) != 0)
        return -1;
    if (tcsetattr(fd, TCSANOW, &settings) != 0)
        return -1;
    return tcflush(fd, TCIOFLUSH); /* drop what waited from before */
}

/* Opens DEVICE as a raw 8N1 line at `speed`; -1 with errno set when it cannot be. */
static int open_line(const char* device, speed_t speed) {
    int fd = open(device, O_RDWR | O_NOCTTY);
    if (fd >= 0 && configure_line(fd, speed) != 0) {
        int saved = errno;
        close(fd);
        errno = saved;
        fd = -1;
    }
    return fd;
}

/* Writes all `length` bytes and waits until the line has sent them. */
static int send_bytes(int fd, const uint8_t* bytes, int32_t length) {
    int32_t done = 0;
    while (done < length) {
        ssize_t n = write(fd, bytes + done, (size_t)(length - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        done += (int32_t)n;
    }
    return tcdrain(fd);
}

static void pause_ms(long ms) {
    struct timespec wait;
    wait.tv_sec = ms / 1000;
    wait.tv_nsec = (ms % 1000) * 1000000L;
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

static void print_command(const struct step* step, const uint8_t* bytes, int32_t length) {
    int32_t i;
    printf("%s %d:", step->function, (int)step->parameter);
    for (i = 0; i < length; ++i)
        printf(" %02X", bytes[i]);
    printf("\n");
}

int main(int argc, char** argv) {
    uint8_t command[128]; /* a relative command holds at most 127 bytes */
    int32_t length = 0;
    int32_t camera = argc > 2 ? (int32_t)atoi(argv[2]) : 1;
    CPTZInterface* h;
    size_t i;
    int fd;
    int status = 0;

    if (argc < 2) {
        fprintf(stderr, "usage: %s DEVICE [CAMERA]\n", argv[0]);
        return 2;
    }
    h = PTZOpenInterface();
    if (h == NULL || !PTZLoadProtocolRS(h, camera, "Pelco_Pelco-D")) {
        fprintf(stderr, "cannot load Pelco_Pelco-D\n");
        PTZCloseInterface(h);
        return 1;
    }
    fd = open_line(argv[1], B2400);
    if (fd < 0) {
        fprintf(stderr, "cannot open %s as a serial line: %s\n", argv[1], strerror(errno));
        PTZCloseInterface(h);
        return 1;
    }
    for (i = 0; i < sizeof steps / sizeof steps[0] && status == 0; ++i) {
        if (!PTZGetCommandExt(h, steps[i].function, camera, steps[i].parameter, 0, command,
                              &length)) {
            fprintf(stderr, "Pelco_Pelco-D has no %s %d\n", steps[i].function,
                    (int)steps[i].parameter);
            status = 1;
        } else if (send_bytes(fd, command, length) != 0) {
            fprintf(stderr, "cannot write to %s: %s\n", argv[1], strerror(errno));
            status = 1;
        } else {
            print_command(&steps[i], command, length);
            pause_ms(steps[i].hold_ms);
        }
    }
    close(fd);
    PTZCloseInterface(h);
    return status;
}
