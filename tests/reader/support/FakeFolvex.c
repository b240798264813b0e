/* A stand-in for libFolvex.so with only the container exports, for the binding's and the loader's tests:
 * part 0 of a "container" is the file itself, part k the file "<path>.part<k>", each handed out whole in
 * a malloc buffer. Built twice: with every export, and without GetEBKBuffer. */
#include "Folvex/Folvex.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef FAKE_LACKS_GET_EBK_BUFFER
static char *ReadWhole(const char *path, int *length)
{
    FILE *file = fopen(path, "rb");
    if (!file)
        return NULL;
    char *data = NULL;
    long size = -1;
    if (fseek(file, 0, SEEK_END) == 0)
        size = ftell(file);
    if (size >= 0 && fseek(file, 0, SEEK_SET) == 0)
    {
        data = malloc((size_t)size + 1);
        if (data && fread(data, 1, (size_t)size, file) != (size_t)size)
        {
            free(data);
            data = NULL;
        }
    }
    fclose(file);
    if (data)
        *length = (int)size;
    return data;
}

FOLVEX_API char *GetEBKBuffer(const char *path, int part, int *length)
{
    char name[4096];
    if (part == 0)
        snprintf(name, sizeof name, "%s", path);
    else
        snprintf(name, sizeof name, "%s.part%d", path, part);
    *length = 0;
    return ReadWhole(name, length);
}
#endif

FOLVEX_API void FreeBuffer(void *buffer)
{
    free(buffer);
}

FOLVEX_API int GetEBKPageCount(const char *path, int unused1, int unused2)
{
    (void)unused1;
    (void)unused2;
    FILE *file = fopen(path, "rb");
    if (!file)
        return -1;
    fclose(file);
    return 7;
}

FOLVEX_API int GetPartNO(const char *path, int unused1, int unused2, int pageCount, int partIndex)
{
    (void)path;
    (void)unused1;
    (void)unused2;
    return partIndex < pageCount ? partIndex : -1;
}
