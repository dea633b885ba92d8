/* The yardstick of the launch benchmark's reading figures: libplist's own XML parse of a file's bytes,
 * timed from the bytes in memory to the parsed tree. Prints the parse's seconds and the process's peak
 * resident memory in bytes. */
#include <plist/plist.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static long long peakResidentBytes(void)
{
    FILE *status = fopen("/proc/self/status", "r");
    char line[256];
    long long kilobytes = -1;
    while (status && fgets(line, sizeof line, status))
        if (strncmp(line, "VmHWM:", 6) == 0)
            kilobytes = atoll(line + 6);
    if (status)
        fclose(status);
    return kilobytes * 1024;
}

int main(int argc, char *argv[])
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s file.plist\n", argv[0]);
        return 2;
    }
    FILE *file = fopen(argv[1], "rb");
    if (!file)
        return 1;
    fseek(file, 0, SEEK_END);
    const long size = ftell(file);
    fseek(file, 0, SEEK_SET);
    char *bytes = malloc(size);
    if (!bytes || fread(bytes, 1, size, file) != (size_t)size)
        return 1;
    fclose(file);
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    plist_t root = NULL;
    plist_from_xml(bytes, (uint32_t)size, &root);
    clock_gettime(CLOCK_MONOTONIC, &end);
    if (!root)
        return 1;
    printf("%.6f %lld\n", (end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9, peakResidentBytes());
    return 0;
}
