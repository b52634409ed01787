// The worker of `sha256_hex` (huella.ts): the SHA-256 of each array it is sent, as 64
// lowercase hex digits, answered under the request's id.
interface Pedido {
  id: number;
  bytes: Uint8Array;
}

const contestar = (globalThis as unknown as { postMessage(m: unknown): void }).postMessage.bind(globalThis);

globalThis.addEventListener('message', (e: Event) => {
  const { id, bytes } = (e as MessageEvent<Pedido>).data;
  crypto.subtle.digest('SHA-256', bytes as Uint8Array<ArrayBuffer>).then(
    (d) => contestar({ id, huella: Array.from(new Uint8Array(d), (b) => b.toString(16).padStart(2, '0')).join('') }),
    (error: unknown) => contestar({ id, error: String(error) }),
  );
});
