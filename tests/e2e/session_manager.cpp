// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The least of an X session manager (XSMP) that ends a session: it takes
// one client and, when a line comes on standard input, asks it to save for
// a shutdown, and once the client says it is done, tells it to die, as a
// desktop's log-out does.
//
//     session_manager
//
// Its first line on standard output is the SESSION_MANAGER address to give
// the client; then one line for each step: "registered", "saved" (or
// "save failed") and "died". It ends when the client closes its connection,
// when its standard input closes, or after a minute; ending, it removes its
// socket.

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

struct Session {
    SmsConn client = nullptr;
    bool clientGone = false;
};

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

Status registerClient(SmsConn connection, SmPointer session, char* previousId)
{
    std::free(previousId);
    char* id = SmsGenerateClientID(connection);
    SmsRegisterClientReply(connection, id);
    std::free(id);
    static_cast<Session*>(session)->client = connection;
    say("registered");
    return 1;
}

void saveYourselfDone(SmsConn connection, SmPointer, Bool success)
{
    say(success ? "saved" : "save failed");
    SmsDie(connection);
    say("died");
}

void closeConnection(SmsConn connection, SmPointer session, int count, char** reasons)
{
    SmFreeReasons(count, reasons);
    IceConn ice = SmsGetIceConnection(connection);
    SmsCleanUp(connection);
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
    static_cast<Session*>(session)->clientGone = true;
}

void ignoreRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
void ignoreInteract(SmsConn, SmPointer, int) {}
void ignoreProperties(SmsConn, SmPointer, int count, SmProp** properties)
{
    for (int i = 0; i < count; ++i)
        SmFreeProperty(properties[i]);
    std::free(properties);
}
void ignoreDeletes(SmsConn, SmPointer, int count, char** names)
{
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
    std::free(names);
}
void ignoreGetProperties(SmsConn connection, SmPointer) { SmsReturnProperties(connection, 0, nullptr); }
void ignorePhase2(SmsConn connection, SmPointer) { SmsSaveYourselfPhase2(connection); }

Status newClient(SmsConn, SmPointer session, unsigned long* mask, SmsCallbacks* callbacks, char**)
{
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask
            | SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask
            | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask
            | SmsGetPropertiesProcMask;
    callbacks->register_client.callback = registerClient;
    callbacks->register_client.manager_data = session;
    callbacks->interact_request.callback = ignoreInteract;
    callbacks->interact_done.callback = [](SmsConn, SmPointer, Bool) {};
    callbacks->save_yourself_request.callback = ignoreRequest;
    callbacks->save_yourself_phase2_request.callback = ignorePhase2;
    callbacks->save_yourself_done.callback = saveYourselfDone;
    callbacks->close_connection.callback = closeConnection;
    callbacks->close_connection.manager_data = session;
    callbacks->set_properties.callback = ignoreProperties;
    callbacks->delete_properties.callback = ignoreDeletes;
    callbacks->get_properties.callback = ignoreGetProperties;
    return 1;
}

// Any client that reaches the local socket may connect: the test's program
// is the only one that knows its name. (The name stays ICE's to free.)
Bool anyHost(char*) { return True; }

// The listeners on the machine's own sockets; the network's are never
// served.
bool isLocal(IceListenObj listener)
{
    char* id = IceGetListenConnectionString(listener);
    const bool local = std::strncmp(id, "local/", 6) == 0 || std::strncmp(id, "unix/", 5) == 0;
    std::free(id);
    return local;
}

} // namespace

int main()
{
    Session session;
    char error[256] = {};
    if (!SmsInitialize("kelvaro-test", "1.0", newClient, &session, anyHost, sizeof error, error)) {
        std::fprintf(stderr, "session_manager: %s\n", error);
        return 1;
    }
    int listenCount = 0;
    IceListenObj* listeners = nullptr;
    if (!IceListenForConnections(&listenCount, &listeners, sizeof error, error)) {
        std::fprintf(stderr, "session_manager: %s\n", error);
        return 1;
    }
    std::vector<IceListenObj> local;
    for (int i = 0; i < listenCount; ++i) {
        IceSetHostBasedAuthProc(listeners[i], anyHost);
        if (isLocal(listeners[i]))
            local.push_back(listeners[i]);
    }
    char* address = IceComposeNetworkIdList(int(local.size()), local.data());
    std::printf("%s\n", address);
    std::fflush(stdout);
    std::free(address);

    std::vector<IceConn> connections;
    const std::time_t giveUp = std::time(nullptr) + 60;
    bool asked = false;
    while (!session.clientGone && std::time(nullptr) < giveUp) {
        std::vector<pollfd> watched;
        watched.push_back({0, POLLIN, 0});
        for (IceListenObj listener : local)
            watched.push_back({IceGetListenConnectionNumber(listener), POLLIN, 0});
        for (IceConn connection : connections)
            watched.push_back({IceConnectionNumber(connection), POLLIN, 0});
        if (::poll(watched.data(), watched.size(), 1000) <= 0)
            continue;
        if (watched[0].revents & (POLLIN | POLLHUP)) {
            char line[64];
            if (::read(0, line, sizeof line) <= 0)
                break;
            if (session.client && !asked) {
                asked = true;
                SmsSaveYourself(session.client, SmSaveBoth, True, SmInteractStyleNone, False);
            }
        }
        for (std::size_t i = 0; i < local.size(); ++i) {
            if (!(watched[1 + i].revents & POLLIN))
                continue;
            IceAcceptStatus accepted;
            if (IceConn connection = IceAcceptConnection(local[i], &accepted))
                connections.push_back(connection);
        }
        for (std::size_t i = 0; i < connections.size() && !session.clientGone; ++i) {
            if (!(watched[1 + local.size() + i].revents & (POLLIN | POLLHUP)))
                continue;
            IceConn connection = connections[i];
            if (IceConnectionStatus(connection) == IceConnectPending) {
                IceProcessMessages(connection, nullptr, nullptr);
                continue;
            }
            if (IceProcessMessages(connection, nullptr, nullptr) == IceProcessMessagesIOError) {
                IceSetShutdownNegotiation(connection, False);
                IceCloseConnection(connection);
                connections.erase(connections.begin() + std::ptrdiff_t(i));
                session.clientGone = true;
            }
        }
    }
    IceFreeListenObjs(listenCount, listeners);
    return session.clientGone ? 0 : 1;
}
