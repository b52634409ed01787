// The front end's clock for stored time stamps: ISO 8601 UTC with milliseconds and
// "Z" (2025-01-31T09:15:02.347Z), the back end's own form, so texts written by either
// side compare and sort alike.
export function ahora(): string {
  return new Date().toISOString();
}
