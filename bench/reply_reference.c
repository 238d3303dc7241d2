/* The yardstick for bench/server_wrk.sh: the least an HTTP server on this machine can do per
 * request. One thread, blocking calls: accept, read until the blank line, write one fixed reply,
 * close. No guards, no limits, no timeouts: never use it for anything but measuring.
 *   reply_reference PORT BODY   (PORT 0 picks a free one; the port is printed on standard output)
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s PORT BODY\n", argv[0]);
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    struct sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons((unsigned short)atoi(argv[1]));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, (struct sockaddr*)&addr, sizeof addr) != 0 || listen(listener, SOMAXCONN) != 0) {
        perror("listen");
        return 1;
    }
    socklen_t length = sizeof addr;
    getsockname(listener, (struct sockaddr*)&addr, &length);
    printf("%d\n", ntohs(addr.sin_port));
    fflush(stdout);

    /* The same framing headers as the server under test, so both write the same bytes. */
    const char* body = argv[2];
    char reply[4096];
    int replyLength = snprintf(reply, sizeof reply,
                               "HTTP/1.1 200 OK\r\nCache-Control: no-store\r\nConnection: close\r\n"
                               "Content-Length: %zu\r\nContent-Type: application/json\r\n\r\n%s",
                               strlen(body), body);
    if (replyLength <= 0 || replyLength >= (int)sizeof reply) return 1;

    char buffer[8192];
    for (;;) {
        int fd = accept(listener, NULL, NULL);
        if (fd < 0) continue;
        size_t have = 0;
        for (;;) {
            ssize_t n = read(fd, buffer + have, sizeof buffer - 1 - have);
            if (n <= 0) break;
            have += (size_t)n;
            buffer[have] = '\0';
            if (strstr(buffer, "\r\n\r\n") != NULL || have == sizeof buffer - 1) {
                (void)!write(fd, reply, (size_t)replyLength);
                break;
            }
        }
        close(fd);
    }
}
