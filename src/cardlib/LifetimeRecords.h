/* The records and buffers that cross the card library's boundary: what
 * GetSetupParams and GetAcqStatus write (packed, little-endian) and the
 * sizes of the histogram page table and of a time-tag bank buffer.
 * Header only, usable from C and C++; the measurement model and the
 * acquisition include it without the library's own header, which declares
 * the exports (the library is loaded at run time, never linked). */
#ifndef VEXA_LIFETIMERECORDS_H
#define VEXA_LIFETIMERECORDS_H

#include <stdint.h>

#pragma pack(push, 1)

/* Written by GetSetupParams into the host's 84-byte buffer. */
struct TLifetimeSetupParams {
    uint32_t ChannelsPerPage;  /* 64 x 2^k, 64 .. 4096 */
    uint32_t PageCount;        /* 1 or 2 */
    uint32_t Reserved;         /* always 0 */
    float TimePerChannelNs;    /* calibration x 1024 / channels; 0 when none selected */
    float StopValue;           /* as shown in the setup form's stop-value field */
    char TACSetting[21];       /* "2.5ns" ... "50\xB5s", NUL-terminated */
    char DelayText[21];        /* selected delay entry, NUL-terminated */
    char StopCondition[22];    /* "Peak Counts", "Time (s)", "Manual" or "External" */
};

/* Written by GetAcqStatus; 37 bytes, no alignment. */
struct TLifetimeAcqStatus {
    char StopCondition[21];
    uint32_t PeakCounts;
    float StopValue;           /* of the current parameter set, as last applied */
    float ElapsedSeconds;
    float Counts;              /* always 0.0; the host writes its own count */
};

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(TLifetimeSetupParams) == 84, "TLifetimeSetupParams is 84 bytes");
static_assert(sizeof(TLifetimeAcqStatus) == 37, "TLifetimeAcqStatus is 37 bytes");
#else
typedef struct TLifetimeSetupParams TLifetimeSetupParams;
typedef struct TLifetimeAcqStatus TLifetimeAcqStatus;
#endif

/* Histogram pages: an array of this many buffer pointers, each holding
 * channels x uint32 counts; entries past the page count are ignored. */
#define LIFETIME_PAGE_POINTERS 256
/* A time-tag bank buffer holds at least this many 32-bit words. */
#define LIFETIME_TT_BUFFER_WORDS 0x20001

#endif
