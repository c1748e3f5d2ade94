// The WinINet-shaped HTTP layer (ANSI entry points) the query client calls: session,
// connection and request handles, headers, options, send, status, read, close. On
// Windows it is the real WinINet, whose header gives the types, flags and error
// numbers; on Linux this file gives them and libcurl does the work. Both add the same
// extensions (reply limit, whole-send deadline, cancel flag, open-handle count).
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
// windows.h first: wininet.h needs its types.
#include <wininet.h>

#if defined(INTERNET_OPTION_REPLY_LIMIT) || defined(INTERNET_OPTION_SEND_DEADLINE) ||      \
    defined(INTERNET_OPTION_CANCEL_FLAG) || defined(ERROR_INTERNET_REPLY_TOO_LARGE) ||     \
    defined(ERROR_INTERNET_SEND_DEADLINE) || defined(ERROR_INTERNET_PROXY_NOT_RESOLVED) || \
    defined(ERROR_INTERNET_PROXY_CANNOT_CONNECT)
#error "a Windows header now defines one of this layer's own names: rename ours"
#endif

namespace vessa {
using ::BOOL;
using ::DWORD;
using ::DWORD_PTR;
using ::GetLastError;
using ::HINTERNET;
using ::INTERNET_PORT;
using ::SetLastError;
}  // namespace vessa

#else

namespace vessa {

using DWORD = std::uint32_t;
/// Non-zero for success; on failure GetLastError says why.
using BOOL = int;
using INTERNET_PORT = std::uint16_t;
using DWORD_PTR = std::uintptr_t;
/// A 32-bit handle; zero means none.
using HINTERNET = std::uint32_t;

// InternetOpenA access types.
constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;  ///< proxy from http_proxy / no_proxy of the environment
constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;     ///< no proxy at all
constexpr DWORD INTERNET_OPEN_TYPE_PROXY =
    3;  ///< the proxy named in the call ("host:port" or "http=host:port")

constexpr INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;
constexpr INTERNET_PORT INTERNET_DEFAULT_HTTPS_PORT = 443;
constexpr DWORD INTERNET_SERVICE_HTTP = 3;

// HttpOpenRequestA flags.
constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000;           ///< never answered from a cache (there is none)
constexpr DWORD INTERNET_FLAG_SECURE = 0x00800000;           ///< https instead of http
constexpr DWORD INTERNET_FLAG_KEEP_CONNECTION = 0x00400000;  ///< connections are kept alive in any case

// HttpAddRequestHeadersA modifiers.
constexpr DWORD HTTP_ADDREQ_FLAG_ADD_IF_NEW = 0x10000000;
constexpr DWORD HTTP_ADDREQ_FLAG_ADD = 0x20000000;
constexpr DWORD HTTP_ADDREQ_FLAG_REPLACE = 0x80000000;

// InternetSetOptionA options.
constexpr DWORD INTERNET_OPTION_CONNECT_TIMEOUT = 2;
constexpr DWORD INTERNET_OPTION_SEND_TIMEOUT = 5;
constexpr DWORD INTERNET_OPTION_RECEIVE_TIMEOUT = 6;
constexpr DWORD INTERNET_OPTION_USERNAME = 28;
constexpr DWORD INTERNET_OPTION_PASSWORD = 29;
constexpr DWORD INTERNET_OPTION_PROXY_USERNAME = 43;
constexpr DWORD INTERNET_OPTION_PROXY_PASSWORD = 44;
// HttpQueryInfoA levels and modifiers.
constexpr DWORD HTTP_QUERY_CONTENT_LENGTH = 5;
constexpr DWORD HTTP_QUERY_STATUS_CODE = 19;
constexpr DWORD HTTP_QUERY_STATUS_TEXT = 20;
constexpr DWORD HTTP_QUERY_RAW_HEADERS_CRLF = 22;
constexpr DWORD HTTP_QUERY_FLAG_NUMBER = 0x20000000;

// Last-error numbers the layer sets.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_HANDLE = 6;                       ///< not an open handle
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;                    ///< allocation failed
constexpr DWORD ERROR_INVALID_PARAMETER = 87;                   ///< a required argument is missing
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;                ///< the caller's buffer is too small
constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;                 ///< connect, send or receive timed out
constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;          ///< any other failure of the transfer
constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;             ///< the host or object do not make a URL
constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;       ///< host or proxy name not found
constexpr DWORD ERROR_INTERNET_INVALID_OPTION = 12009;          ///< option number not supported
constexpr DWORD ERROR_INTERNET_BAD_OPTION_LENGTH = 12010;       ///< option value of the wrong length
constexpr DWORD ERROR_INTERNET_OPERATION_CANCELLED = 12017;     ///< the cancel flag ended the transfer
constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;   ///< a handle of another kind
constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_STATE = 12019;  ///< read or query before a send
constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;          ///< connection refused or unreachable
constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;      ///< the server closed the connection early
constexpr DWORD ERROR_INTERNET_CONNECTION_RESET = 12031;        ///< send or receive failed on the socket
constexpr DWORD ERROR_INTERNET_INVALID_CA = 12045;              ///< the certificate's issuer is not trusted
constexpr DWORD ERROR_HTTP_HEADER_NOT_FOUND = 12150;            ///< the queried header is absent
constexpr DWORD ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;     ///< no or no valid HTTP response
constexpr DWORD ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157;  ///< TLS handshake failed
/// The calling thread's last error, set by every failing call of this layer.
DWORD GetLastError() noexcept;
void SetLastError(DWORD error) noexcept;

}  // namespace vessa

#endif

namespace vessa {

// This layer's own options and error numbers, which WinINet has not: no Windows header
// defines these names, and the numbers lie outside WinINet's ranges.
/// The most bytes of one response's body a send keeps (its headers are held to the same
/// count), a 4- or 8-byte count; 0 (the default) means no bound. A longer response ends
/// the transfer at the bound.
constexpr DWORD INTERNET_OPTION_REPLY_LIMIT = 0x10001;
/// The longest one send may take as a whole (connect, request, response), a 4-byte
/// millisecond count; 0 (the default) means none beyond the other time-outs.
constexpr DWORD INTERNET_OPTION_SEND_DEADLINE = 0x10002;
/// A `const std::atomic<bool>*` (the option's buffer holds the pointer): while a send is
/// under way, setting the flag from any thread ends it promptly. Null removes it.
constexpr DWORD INTERNET_OPTION_CANCEL_FLAG = 0x10003;

constexpr DWORD ERROR_INTERNET_REPLY_TOO_LARGE = 12901;  ///< the response passed INTERNET_OPTION_REPLY_LIMIT
constexpr DWORD ERROR_INTERNET_SEND_DEADLINE = 12902;    ///< the send passed INTERNET_OPTION_SEND_DEADLINE
constexpr DWORD ERROR_INTERNET_PROXY_NOT_RESOLVED = 12903;    ///< the proxy's name was not found
constexpr DWORD ERROR_INTERNET_PROXY_CANNOT_CONNECT = 12904;  ///< the proxy refused or could not be reached

/// Opens a session. The agent text becomes every request's User-Agent.
HINTERNET InternetOpenA(const char* lpszAgent, DWORD dwAccessType, const char* lpszProxy,
                        const char* lpszProxyBypass, DWORD dwFlags);

/// A connection to a server (port 0 means the service's default). Nothing goes on the
/// wire until a request is sent; connections are pooled per session and kept alive.
HINTERNET InternetConnectA(HINTERNET hInternet, const char* lpszServerName, INTERNET_PORT nServerPort,
                           const char* lpszUserName, const char* lpszPassword, DWORD dwService, DWORD dwFlags,
                           DWORD_PTR dwContext);

/// A request on a connection; verb defaults to "GET", version to "HTTP/1.1". The
/// object is sent exactly as given.
HINTERNET HttpOpenRequestA(HINTERNET hConnect, const char* lpszVerb, const char* lpszObjectName,
                           const char* lpszVersion, const char* lpszReferrer, const char** lplpszAcceptTypes,
                           DWORD dwFlags, DWORD_PTR dwContext);

/// Adds "Name: value" lines (CR LF separated; a length of DWORD(-1) means up to the zero
/// byte). With HTTP_ADDREQ_FLAG_REPLACE a header of the same name is replaced.
BOOL HttpAddRequestHeadersA(HINTERNET hRequest, const char* lpszHeaders, DWORD dwHeadersLength,
                            DWORD dwModifiers);

/// Time-outs (a 4-byte millisecond count) on any handle, inherited by handles opened
/// from it later; user name and password (texts) on connections and requests, used by the
/// next send.
BOOL InternetSetOptionA(HINTERNET hInternet, DWORD dwOption, const void* lpBuffer, DWORD dwBufferLength);

/// Sends the request and receives the response (status, headers and body). Fails
/// when no response status arrived; a body cut off later fails the read that reaches the
/// cut. May be called again on the same request (for example after a 401).
BOOL HttpSendRequestA(HINTERNET hRequest, const char* lpszHeaders, DWORD dwHeadersLength,
                      const void* lpOptional, DWORD dwOptionalLength);

/// Status code, status text, content length or the raw headers of the last response,
/// as text or (with HTTP_QUERY_FLAG_NUMBER) as a 4-byte number.
BOOL HttpQueryInfoA(HINTERNET hRequest, DWORD dwInfoLevel, void* lpBuffer, DWORD* lpdwBufferLength,
                    DWORD* lpdwIndex);

/// Copies at most dwNumberOfBytesToRead bytes of the body; 0 bytes read with TRUE means
/// the body is complete. A transfer that broke off after the status (cut, reply limit,
/// deadline, cancel) fails the read that reaches the break, with its error number.
BOOL InternetReadFile(HINTERNET hFile, void* lpBuffer, DWORD dwNumberOfBytesToRead,
                      DWORD* lpdwNumberOfBytesRead);

/// Closes any handle. Handles opened from it stay usable until closed themselves.
BOOL InternetCloseHandle(HINTERNET hInternet);

/// How many handles of this layer are open now (all threads).
std::size_t InternetOpenHandleCount() noexcept;

}  // namespace vessa
