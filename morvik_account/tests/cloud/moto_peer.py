"""moto's S3 server for the cloud tests, checking signatures like AWS does.

moto verifies Signature V4 against the URL as its web framework rebuilds it:
percent-decoded into an IRI ("%2F" in a query becomes "/", "%28" in a path
"("). AWS verifies the request as it was sent. This starts moto with the URL
the client sent, so a request only passes when it goes out exactly as signed.
Arguments are moto_server's own (-H host -p port).
"""
import sys

from moto.core.responses import BaseResponse

_setup_class = BaseResponse.setup_class


def _setup_class_as_sent(self, request, full_url, headers, *args, **kwargs):
    raw = getattr(request, "environ", {}).get("RAW_URI")
    if raw:
        full_url = request.host_url.rstrip("/") + raw
    return _setup_class(self, request, full_url, headers, *args, **kwargs)


BaseResponse.setup_class = _setup_class_as_sent

from moto.server import main  # noqa: E402  (after the patch above)

sys.exit(main(sys.argv[1:]))
