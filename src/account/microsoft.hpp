#pragma once

// The addresses of the sign-in chain's services. Built in; each can be pointed elsewhere by its
// environment variable (backend/endpoints.hpp), which is how tests reach their fakes.

#include <string>

namespace corvane::microsoft {

struct Endpoints {
  std::string microsoft;           // the identity base: "/devicecode" and "/token" follow
  std::string xbox_user_auth;      // Xbox Live user authentication
  std::string xsts;                // XSTS authorisation
  std::string minecraft_services;  // the game services, without a path
  std::string session_server;      // Mojang's session server, without a path
};

Endpoints oauth_base();

// Fixed parts of the chain's requests and messages.
inline constexpr const char* xbox_site_name = "user.auth.xboxlive.com";
inline constexpr const char* xbox_relying_party = "http://auth.xboxlive.com";
inline constexpr const char* minecraft_relying_party = "rp://api.minecraftservices.com/";
inline constexpr const char* device_login_page = "https://www.microsoft.com/link";
inline constexpr const char* xbox_website = "https://www.xbox.com";
inline constexpr const char* minecraft_website = "https://www.minecraft.net";

}  // namespace corvane::microsoft
