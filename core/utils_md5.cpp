/*
 * Hashes a buffer in one init, update and final pass; null or empty data hashes as the empty
 * message.
 */
#include "core/md5.h"
#include "core/utils.h"

uint8_t* CUtils::MD5Digest(uint8_t digest[16], const uint8_t* data, int length)
{
    MD5Context context;
    MD5Init(&context);
    if (data && length > 0)
        MD5Update(&context, data, size_t(length));
    MD5Final(digest, &context);
    return digest;
}
