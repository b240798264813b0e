/* Outside callers include the interface header from C: this file keeps it plain C99. */
#include "Folvex/Folvex.h"

int FolvexHeaderIsC(void)
{
    return (int)sizeof(QvbfStyleEntry);
}
