#include "account/microsoft.hpp"

#include "backend/endpoints.hpp"

namespace corvane::microsoft {

Endpoints oauth_base() {
  return {endpoints::url(endpoints::msa_microsoft), endpoints::url(endpoints::xbox_user_auth),
          endpoints::url(endpoints::xbox_xsts), endpoints::url(endpoints::minecraft_services),
          endpoints::url(endpoints::mojang_session)};
}

}  // namespace corvane::microsoft
