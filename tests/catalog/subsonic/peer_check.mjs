// Drives the catalog's Subsonic routes with the npm package subsonic-api, a
// client this project did not write, and prints what it saw as one JSON
// line for the test to judge. Usage: node peer_check.mjs URL USER PASSWORD
import { SubsonicAPI } from "subsonic-api";

const [url, username, password] = process.argv.slice(2);
// The package sends no Range header of its own; the one fetch that needs it
// gets it here, the way a player seeking in a song would.
let range = null;
const fetchWithRange = (target, init = {}) => {
  if (range !== null) init = { ...init, headers: { ...(init.headers || {}), Range: range } };
  return fetch(target, init);
};
const api = new SubsonicAPI({ url, auth: { username, password }, fetch: fetchWithRange });
const wrong = new SubsonicAPI({ url, auth: { username, password: password + "x" } });

const seen = {};
seen.ping = (await api.ping()).status;
seen.wrongPassword = (await wrong.ping()).error?.code ?? null;
const found = await api.search3({ query: "night", artistCount: 0, albumCount: 0, songCount: 5 });
const song = found.searchResult3.song?.[0] ?? {};
seen.searchTitle = song.title ?? null;
const album = await api.getAlbum({ id: song.albumId });
seen.albumSongs = (album.album?.song ?? []).map((s) => s.title);
range = "bytes=10-19";
const part = await api.stream({ id: song.id });
range = null;
seen.streamStatus = part.status;
seen.streamContentRange = part.headers.get("content-range");
seen.streamBytes = (await part.arrayBuffer()).byteLength;
const cover = await api.getCoverArt({ id: album.album?.coverArt, size: 100 });
const coverBytes = new Uint8Array(await cover.arrayBuffer());
seen.coverType = cover.headers.get("content-type");
seen.coverIsJpeg = coverBytes[0] === 0xff && coverBytes[1] === 0xd8;
console.log(JSON.stringify(seen));
