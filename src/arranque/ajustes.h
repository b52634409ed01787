// Build settings of the shell context (namespace `lib::ajustes`).
// Each value is compiled into the program from its build configuration (ajustes.cmake):
// nothing here is read from disk or the environment at run time. The definitions are
// not in this library: every program links the one configuration it is built with
// (`<name>_ajustes` of `tl_configuracion`), so the program and the tests' program
// differ only in that object and in the page built with the same settings.
//
// An outside service's origin is empty when the service is not configured in this
// build; the update feed is empty when there is none.
#pragma once

namespace lib::ajustes {

extern const char* const kOrigenAutenticacion;  // the hosted sign-in service's origin
extern const char* const kOrigenApi;            // the maker's API's origin
extern const char* const kOrigenChat;           // the chat-service host's origin
extern const char* const kSitio;
extern const char* const kSitioWww;
extern const char* const kFeedActualizaciones;
extern const char* const kClaveActualizaciones;
extern const char* const kOrganizacion;

}  // namespace lib::ajustes
