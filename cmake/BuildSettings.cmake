# Endpoints and keys compiled into the interface. The defaults point at tolvin-devserver on its
# fixed loopback ports, so a plain build runs the demo.
set(TOLVIN_BACKEND_URL "http://127.0.0.1:54321" CACHE STRING "Backend base URL (auth, tables, realtime)")
# The public anonymous key of the local development backend (a long-lived JWT with the role "anon").
set(TOLVIN_BACKEND_ANON_KEY
  "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJpc3MiOiJzdXBhYmFzZS1kZW1vIiwicm9sZSI6ImFub24iLCJleHAiOjE5ODM4MTI5OTZ9.CRXP1A7WOeoJeXxjNni43kdQwgnWNReilDMblYTn_I0"
  CACHE STRING "Backend anonymous (public) API key")
set(TOLVIN_WEB_API_URL "http://127.0.0.1:54322" CACHE STRING "Web API base URL")
set(TOLVIN_WEB_SITE_URL "http://127.0.0.1:54322" CACHE STRING "Public web site base URL")
set(TOLVIN_IMAGE_CDN_URL "http://127.0.0.1:54323/cdn" CACHE STRING "Image CDN base URL")
set(TOLVIN_RELEASE_MANIFEST_URL
  "${TOLVIN_BACKEND_URL}/storage/v1/object/public/desktop-releases/latest.json"
  CACHE STRING "Release manifest URL read by the self-update service")
set(TOLVIN_UPDATE_PUBLIC_KEY "" CACHE STRING
  "minisign public key (base64) that release signatures must verify against; empty refuses every update")
set(TOLVIN_LEGAL_NOTICE "© 2026 Tolvin" CACHE STRING "Legal notice line of the About panel")

# C string literal forms of the settings, for buildsettings.h.
foreach(setting BACKEND_URL BACKEND_ANON_KEY WEB_API_URL WEB_SITE_URL IMAGE_CDN_URL
                RELEASE_MANIFEST_URL UPDATE_PUBLIC_KEY LEGAL_NOTICE)
  string(REPLACE "\\" "\\\\" escaped "${TOLVIN_${setting}}")
  string(REPLACE "\"" "\\\"" escaped "${escaped}")
  set(TOLVIN_${setting}_LITERAL "${escaped}")
endforeach()

# The platform the web API is told about when a school signs up.
if(APPLE)
  set(TOLVIN_PLATFORM_NAME "macos")
else()
  set(TOLVIN_PLATFORM_NAME "linux")
endif()
