// The mark of each channel, drawn as a small SVG in the channel's colour.
import type { ClaveCanal } from './canales';

const COLOR: Record<ClaveCanal, string> = {
  whatsapp: '#25D366',
  instagram: '#E1306C',
  facebook: '#1877F2',
  web: '#64748B',
};

/** `canal` null (a channel outside the four) draws an empty mark of the same size. */
export function LogoCanal({ canal, lado = 32 }: { canal: ClaveCanal | null; lado?: number }) {
  if (canal === null) return <svg className="logo-canal" data-canal="" viewBox="0 0 32 32" width={lado} height={lado} aria-hidden="true" focusable="false" />;
  const color = COLOR[canal];
  return (
    <svg className="logo-canal" data-canal={canal} viewBox="0 0 32 32" width={lado} height={lado} aria-hidden="true">
      {canal === 'whatsapp' && (
        <>
          <path d="M16 3a13 13 0 0 0-11.2 19.6L3 29l6.6-1.7A13 13 0 1 0 16 3z" fill={color} />
          <path
            d="M11.5 9.5c.4-.4 1.2-.4 1.5.1l1.3 2.6c.2.4 0 .9-.3 1.2l-.8.7a9 9 0 0 0 4.7 4.7l.7-.8c.3-.3.8-.5 1.2-.3l2.6 1.3c.5.3.5 1.1.1 1.5-1 1.2-2.6 1.7-4.1 1.2a13 13 0 0 1-8-8c-.5-1.5 0-3.1 1.1-4.2z"
            fill="#ffffff"
          />
        </>
      )}
      {canal === 'instagram' && (
        <>
          <rect x="4" y="4" width="24" height="24" rx="7" fill={color} />
          <circle cx="16" cy="16" r="5.5" fill="none" stroke="#ffffff" strokeWidth="2.4" />
          <circle cx="22.5" cy="9.5" r="1.6" fill="#ffffff" />
        </>
      )}
      {canal === 'facebook' && (
        <>
          <circle cx="16" cy="16" r="13" fill={color} />
          <path d="M17.6 27v-9h3l.5-3.6h-3.5v-2.3c0-1 .3-1.7 1.8-1.7h1.9V7.2a25 25 0 0 0-2.8-.2c-2.8 0-4.6 1.7-4.6 4.8v2.6h-3V18h3v9z" fill="#ffffff" />
        </>
      )}
      {canal === 'web' && (
        <>
          <circle cx="16" cy="16" r="12" fill="none" stroke={color} strokeWidth="2.4" />
          <path d="M4 16h24M16 4c-4 4-4 20 0 24M16 4c4 4 4 20 0 24" fill="none" stroke={color} strokeWidth="2" />
        </>
      )}
    </svg>
  );
}
