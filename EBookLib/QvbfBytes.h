#pragma once

// Little-endian integers of the QVBF layout, shared by the layout code and the writer.

#include <cstdint>

void QvbfPutInt16(uint8_t *out, int16_t value);
void QvbfPutInt32(uint8_t *out, int32_t value);
int32_t QvbfGetInt32(const uint8_t *in);
