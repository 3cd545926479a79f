#include "platform/stop_point.h"

#ifdef ZENTOR_STOP_POINTS

#include <QByteArray>
#include <QByteArrayList>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace zentor::platform {

namespace {

struct StopRequest {
    QByteArray name;
    int count = 1;
};

StopRequest readStopRequest()
{
    const QByteArray value = qgetenv("ZENTOR_TEST_STOP_AT");
    const QByteArrayList parts = value.split(':');
    StopRequest request{parts.value(0), 1};
    if (parts.size() > 1)
        request.count = parts[1].toInt();
    return request;
}

} // namespace

void stopPoint(const char* name)
{
    static const StopRequest request = readStopRequest();
    static std::atomic<int> reached{0};
    if (request.name.isEmpty() || request.name != name)
        return;
    if (++reached == request.count)
        ::kill(::getpid(), SIGKILL);
}

} // namespace zentor::platform

#endif
