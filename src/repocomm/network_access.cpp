/*
 * Answers GET requests for local file URLs with a LocalFileReply and passes every other request to
 * Qt's own network handling.
 */
#include "repocomm/network_access.h"

#include "repocomm/local_file_reply.h"

namespace zentor::repocomm {

QNetworkReply* NetworkAccess::createRequest(Operation operation, const QNetworkRequest& request,
                                            QIODevice* outgoingData)
{
    if (operation == GetOperation && request.url().isLocalFile())
        return new LocalFileReply(request, this);
    return QNetworkAccessManager::createRequest(operation, request, outgoingData);
}

} // namespace zentor::repocomm
