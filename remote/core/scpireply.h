#pragma once

#include <complex>
#include <cstddef>
#include <functional>
#include <string>

class CErrCorr;

// Format and byte order of numeric replies (FORMat).
enum : int
{
    kScpiFormatAscii = 1,
    kScpiFormatReal = 2,   // 8-byte doubles
    kScpiFormatReal32 = 3, // 4-byte floats
    kScpiOrderNormal = 1,  // most significant byte first
    kScpiOrderSwapped = 2, // least significant byte first
};
extern int ScpiDataFormat;
extern int ScpiByteOrder;

// The reply joiner: the replies of the q queries of one message are joined
// with ';' and only the last ends with a line feed. The ';' after a reply is
// held back until the message sends more (ScpiMultiQueryPending), so that a
// query that answers nothing leaves no empty field behind.
extern int ScpiMultiQueryActive;
extern int ScpiMultiQueryCount;
extern int ScpiMultiQueryIndex;
extern int ScpiMultiQueryPending;
// Bytes of the joined reply have gone out and no line feed has ended them.
extern int ScpiMultiQueryLineOpen;
// Arms the joiner for a message of n commands and q queries.
void ScpiBeginMessage(int commands, int queries);
// Ends a message: a reply left open (a query of the message gave no text)
// is terminated with a line feed, without its ';', unless a block that
// ended with its own line feed came last; the joiner is cleared.
void ScpiEndMessage();

// Where the replies of a link go (the TCP server, the VXI-11 bridge).
using ScpiReplySink = std::function<void(const char* bytes, std::size_t count)>;
void ScpiSetReplySink(int source, ScpiReplySink sink);

// Terminates and sends a text reply (empty in ASCII: -400 "No data").
void ScpiSendReply(const std::string& text);
// Sends bytes to the link of the current command.
void ScpiSendRaw(const char* bytes, std::ptrdiff_t count);

// Appends value as "%+-.11E" would print it.
void ScpiAppendReal(std::string& out, double value);

// A double rounded to single precision; beyond the single range it becomes
// an infinity of its sign, as the hardware conversion gives.
float ScpiToSingle(double value);

// One value in the selected byte order, 8 or 4 bytes.
void ScpiPutReal64(double value, unsigned char* destination);
void ScpiPutReal32(double value, unsigned char* destination);

// The widest vector instructions the block conversion uses: the widest the
// processor has unless set narrower (false, and nothing changed, when the
// processor lacks the one asked for). Every width gives the same bytes.
enum class ScpiVectorWidth : int
{
    Scalar,
    Avx2,
};
bool ScpiSetVectorWidth(ScpiVectorWidth width);

// Data replies: in ASCII they fill reply (the executor sends it); in REAL and
// REAL32 they send a definite-length block at once and leave reply empty.
void ScpiFormatTraceData(int arrays, const std::complex<double>* const* data, int points, std::string& reply,
                         int format);
void ScpiFormatTraceValues(int traces, const double* const* first, const double* const* second, int points,
                           std::string& reply, const int* formatCodes, int format);
void ScpiFormatRealArray(const double* values, int count, std::string& reply, int format);
// The same with each ASCII value in full double precision ("%+.16E": 17
// significant digits read back as the very double), for the stimulus axis.
void ScpiFormatExactRealArray(const double* values, int count, std::string& reply, int format);

// The header of a definite-length block of payload bytes: "#6" and six
// digits, or "#7"/"#8" when the length needs more digits.
std::string ScpiBlockHeader(std::size_t payload);
