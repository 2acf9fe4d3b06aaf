/* The library's header is usable from C: records, sizes and prototypes. */
#include "fitlib/Fitvane.h"

int fitvaneHeaderRecordBytes(void)
{
    return (int)(sizeof(FIT_CONTROL) + sizeof(EQUATION) + sizeof(EQN_STATS));
}
