#include "server/view_shim.h"

#include <cctype>

#include "base/ascii.h"

namespace tavlen {

namespace {

// Storage fallback: a sandboxed view has no origin and may not touch storage, so pages that
// use it would fail; they get per-page in-memory stand-ins instead.
// Find: matches of the query across text nodes are wrapped in <mark> elements; "step" moves
// the current match, "clear" restores the text. Only the parent window is listened to.
constexpr std::string_view kShim =
    R"SHIM(<script>(function(){try{window.localStorage.getItem("");return}catch(e){}
function mem(){var m=new Map();return{getItem:function(k){k=String(k);return m.has(k)?m.get(k):null},
setItem:function(k,v){m.set(String(k),String(v))},removeItem:function(k){m.delete(String(k))},
clear:function(){m.clear()},key:function(i){var a=Array.from(m.keys());i=Math.floor(i);return i>=0&&i<a.length?a[i]:null},
get length(){return m.size}}}
try{Object.defineProperty(window,"localStorage",{value:mem(),configurable:true});
Object.defineProperty(window,"sessionStorage",{value:mem(),configurable:true})}catch(e){}})();</script><script>(function(){
var BG="rgba(255,200,0,.38)",STYLE="background:"+BG+";color:inherit;border-radius:2px;padding:0",
SKIP=/^(SCRIPT|STYLE|NOSCRIPT|TEXTAREA)$/,groups=[],marks=[],cur=-1;
function clear(){var ps=new Set();marks.forEach(function(k){var p=k.parentNode;if(!p)return;
p.replaceChild(document.createTextNode(k.textContent),k);ps.add(p)});ps.forEach(function(p){p.normalize()});
groups=[];marks=[];cur=-1}
function show(){marks.forEach(function(k){k.style.background=BG;k.style.color="inherit"});
var g=groups[cur];g.forEach(function(k){k.style.background="#FFB300";k.style.color="#1D1D1F"});
g[0].scrollIntoView({block:"center"})}
function find(q){clear();if(!q||!document.body)return;
var w=document.createTreeWalker(document.body,NodeFilter.SHOW_TEXT),nodes=[],starts=[],text="",n;
while(n=w.nextNode()){var p=n.parentNode;if(p&&SKIP.test(p.nodeName.toUpperCase()))continue;
nodes.push(n);starts.push(text.length);text+=n.data}
var re=new RegExp(q.replace(/[.*+?^${}()|[\]\\]/g,"\\$&"),"gi"),m,found=[],i=0;
while(m=re.exec(text)){var a=m.index,b=a+m[0].length,parts=[];
while(starts[i]+nodes[i].length<=a)i++;
for(var j=i;j<nodes.length&&starts[j]<b;j++){var f=Math.max(a-starts[j],0),t=Math.min(b-starts[j],nodes[j].length);
if(t>f)parts.push([nodes[j],f,t])}found.push(parts)}
groups=found.map(function(){return[]});
for(var x=found.length-1;x>=0;x--)for(var y=found[x].length-1;y>=0;y--){var e=found[x][y],r=e[0].splitText(e[1]);
r.splitText(e[2]-e[1]);var k=document.createElement("mark");k.setAttribute("style",STYLE);
r.parentNode.insertBefore(k,r);k.appendChild(r);groups[x].unshift(k)}
marks=groups.flat();if(groups.length){cur=0;show()}}
window.addEventListener("message",function(ev){var d=ev.data,v=d&&typeof d==="object"&&d.veskFind;
if(ev.source!==window.parent||!v||typeof v!=="object"||!("op" in v))return;
if(v.op==="find")find(typeof v.q==="string"?v.q:"");
else if(v.op==="step"){var c=groups.length,s=Math.trunc(Number(v.d))||0;if(c){cur=((cur+s)%c+c)%c;show()}}
else if(v.op==="clear")clear();
window.parent.postMessage({veskFound:{n:groups.length,cur:cur}},"*")})})();</script>)SHIM";

bool isTagNameEnd(char c) {
  return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Offset just past the ">" of the first head start tag; npos when there is none.
size_t afterHeadTag(std::string_view html) {
  constexpr std::string_view kHead = "<head";
  for (size_t i = html.find('<'); i != std::string_view::npos; i = html.find('<', i + 1)) {
    if (html.size() - i <= kHead.size()) return std::string_view::npos;
    bool same = true;
    for (size_t k = 1; k < kHead.size() && same; ++k) same = asciiLower(html[i + k]) == kHead[k];
    if (!same || !isTagNameEnd(html[i + kHead.size()])) continue;
    size_t close = html.find('>', i + kHead.size());
    return close == std::string_view::npos ? close : close + 1;
  }
  return std::string_view::npos;
}

}  // namespace

std::string_view viewShim() { return kShim; }

std::string injectShim(std::string_view html) {
  const size_t at = afterHeadTag(html);
  const size_t cut = at == std::string_view::npos ? 0 : at;
  std::string out;
  out.reserve(html.size() + kShim.size());
  out.append(html.substr(0, cut)).append(kShim).append(html.substr(cut));
  return out;
}

}  // namespace tavlen
