// SPDX-License-Identifier: MIT
// A web server whose pages are in the program: GET /PATH answers with the
// bundle's file PATH (index.html for a folder), 404 for any other.
// usage: web_server [PORT]   (0, or none: any free port; the port is printed)
#define site_IMPLEMENTATION  // the header form holds the data here; the object form ignores it
#include "site.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <winsock2.h>
// Winsock takes its address lengths as int, so getsockname's length is given that type here as
// well.
typedef int socklen_t;
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
// On POSIX the Winsock names stand for their plain counterparts, so the code below compiles
// unchanged on both systems.
#define closesocket close
typedef int SOCKET;
#endif

namespace {

// The first suffix in the table that ends the path decides, and the comparison is case-sensitive:
// "css/style.css" gets "text/css", while "logo.PNG" or a path with no listed suffix gets
// "application/octet-stream".
const char* TypeOf(const std::string& path)
{
    const char* const types[][2] = {{".html", "text/html; charset=utf-8"}, {".css", "text/css"},
                                    {".js", "text/javascript"}, {".svg", "image/svg+xml"},
                                    {".png", "image/png"}, {".txt", "text/plain; charset=utf-8"}};
    for (const auto& type : types) {
        size_t length = std::strlen(type[0]);
        if (path.size() >= length && path.compare(path.size() - length, length, type[0]) == 0)
            return type[1];
    }
    return "application/octet-stream";
}

void SendAll(SOCKET client, const char* bytes, size_t size)
{
    while (size > 0) {
        // Each send takes at most 65536 bytes so the count fits send's int, and the loop goes on
        // after partial sends; an error or a closed connection drops whatever is still unsent.
        int sent = send(client, bytes, static_cast<int>(size > 65536 ? 65536 : size), 0);
        if (sent <= 0)
            return;
        bytes += sent;
        size -= static_cast<size_t>(sent);
    }
}

void Answer(SOCKET client)
{
    char request[4096];
    // One byte of the buffer is kept back for the terminator written below.
    int length = recv(client, request, sizeof request - 1, 0);
    if (length <= 0)
        return;
    request[length] = '\0';
    // "GET /css/style.css HTTP/1.1": the path without its leading "/" and query.
    std::string path;
    // A request that is not a GET leaves the path empty, so it gets index.html; "GET /docs/?x=1
    // HTTP/1.1" becomes "docs/index.html".
    if (std::strncmp(request, "GET /", 5) == 0)
        path.assign(request + 5, std::strcspn(request + 5, " ?\r\n"));
    if (path.empty() || path.back() == '/')
        path += "index.html";
    size_t size = 0;
    const unsigned char* page = site_Find(path.c_str(), &size);
    char head[256];
    if (!page) {
        const char missing[] = "Not found\n";
        // The length is 10, that of "Not found\n" without its terminator.
        std::snprintf(head, sizeof head, "HTTP/1.0 404 Not Found\r\nContent-Type: text/plain\r\n"
                      "Content-Length: %u\r\n\r\n", static_cast<unsigned>(sizeof missing - 1));
        SendAll(client, head, std::strlen(head));
        SendAll(client, missing, sizeof missing - 1);
        return;
    }
    std::snprintf(head, sizeof head, "HTTP/1.0 200 OK\r\nContent-Type: %s\r\nContent-Length: %lu\r\n\r\n",
                  TypeOf(path), static_cast<unsigned long>(size));
    SendAll(client, head, std::strlen(head));
    SendAll(client, reinterpret_cast<const char*>(page), size);
}

}  // namespace

int main(int argc, char** argv)
{
#ifdef _WIN32
    WSADATA winsock;
    WSAStartup(MAKEWORD(2, 2), &winsock);
#endif
    SOCKET server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    // Only connections from this machine reach the loopback address.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A non-numeric argument gives 0 and so any free port; larger numbers wrap, so 70000 becomes
    // 4464.
    address.sin_port = htons(static_cast<unsigned short>(argc > 1 ? std::atoi(argv[1]) : 0));
    socklen_t size = sizeof address;
    // getsockname reads back the port the system chose when 0 was asked for.
    if (bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(server, 16) != 0 ||
        getsockname(server, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        std::perror("web_server");
        return 1;
    }
    std::printf("Serving %u files on http://127.0.0.1:%u/\n", static_cast<unsigned>(site_Count),
                static_cast<unsigned>(ntohs(address.sin_port)));
    // The listing stops at the first index for which site_Path gives null.
    for (size_t i = 0; site_Path(i); ++i)
        std::printf("  /%s\n", site_Path(i));
    std::fflush(stdout);
    for (;;) {
        // Clients are served one at a time: each is answered and closed before the next accept,
        // and a failed accept is simply retried.
        SOCKET client = accept(server, nullptr, nullptr);
        if (client == static_cast<SOCKET>(-1))
            continue;
        Answer(client);
        closesocket(client);
    }
}
